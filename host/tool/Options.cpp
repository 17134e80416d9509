// Options.cpp: option definitions, checks and help text.
#include "host/tool/Options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "host/lib/HostProfile.h"

namespace vexa::tool {

#ifndef VEXAHOST_DEFAULT_PLUGIN
// Overridable when building; DefaultPluginPath then looks for this file name beside the
// executable.
#define VEXAHOST_DEFAULT_PLUGIN "VexaGlass.so"
#endif

namespace {

// %g gives the shortest form for messages: 0.1 prints "0.1", 1000 prints "1000", 1.0e6 prints
// "1e+06".
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// Outside Windows, a file with builtPath's file name beside the running executable (from
// /proc/self/exe) wins. If read_symlink fails, `ec` is set and the check stops before exists().
// Otherwise builtPath is returned as given.
std::string DefaultPluginPath(const std::string& builtPath)
{
    namespace fs = std::filesystem;
    std::error_code ec;
#if !defined(_WIN32)
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path beside = self.parent_path() / fs::path(builtPath).filename();
    if (!ec && fs::exists(beside, ec)) return beside.string();
#endif
    return builtPath;
}

bool ParseSize(const std::string& text, int* width, int* height)
{
    // The first 'x' or 'X' splits the text. Nothing before it ("x720") or nothing after it
    // ("1280x") is rejected.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    // Digits only: a sign or space fails. At most five digits, so atoi cannot overflow.
    if (w.find_first_not_of("0123456789") != std::string::npos ||
        h.find_first_not_of("0123456789") != std::string::npos || w.size() > 5 || h.size() > 5)
        return false;
    *width = std::atoi(w.c_str());
    *height = std::atoi(h.c_str());
    // Both sides must lie in 1 to 16384: "0x10" and "20000x10" fail. The numbers are still written
    // to *width and *height before this test, even when it fails.
    return *width >= 1 && *height >= 1 && *width <= 16384 && *height <= 16384;
}

// Returns kExitOk when the run should end successfully (help, version, the profile list),
// kExitUsage for a bad command line, or -1 to go on rendering with `o` filled.
int ParseOptions(int argc, char** argv, Options* o)
{
    CLI::App app{
        "vexahost: renders an FFGL 2.x effect plug-in (by default Vexa Glass) headless, the way an FFGL "
        "host drives it, from the built-in demo, an image or a video, into PNG frames, a video and/or a "
        "contact sheet.",
        "vexahost"};
    app.footer(
        "Examples:\n"
        "  vexahost --video out/demo.mp4 --sheet out/sheet.png\n"
        "  vexahost -i clip.mp4 --set Loop_Time=3 --set \"Content=Glass Only\" --video out/clip.webm\n"
        "  vexahost -i photo.jpg --set Mode=Manual --set Progress=0.6 --png out/frames --frames 1\n"
        "  vexahost --set \"Mode=Beat (bars)\" --bpm 128 --sheet out/beat.png\n"
        "  vexahost --demo debris --sheet out/debris.png\n"
        "  vexahost --list-params\n\n"
        "Exit codes: 0 success; 1 a file, ffmpeg, GL or the plug-in failed; 2 a bad command line.");
    app.get_formatter()->column_width(30);
    app.set_version_flag("--version", "vexahost 1.0");
    // Every CLI11 error prints as "vexahost: error: ..." plus a pointer to --help.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "vexahost: error: " + std::string(e.what()) + "\nRun with --help for the options.\n";
    });
    // Ranges are written into each help text; the validators' own notes would only repeat them.
    auto within = [](double lo, double hi) {
        // The whole text must parse as one number: "5x" and "" fail, while "1e3" passes for 1000.
        // The range test is written as !(v >= lo && v <= hi) so NaN fails too. The empty
        // description keeps CLI11's own note out of the help.
        return CLI::Validator(
            [lo, hi](std::string& text) -> std::string {
                char* end = nullptr;
                const double v = std::strtod(text.c_str(), &end);
                if (end == text.c_str() || *end != '\0' || !(v >= lo && v <= hi))
                    return "'" + text + "' is not a number from " + Number(lo) + " to " + Number(hi);
                return std::string();
            },
            "");
    };

    std::string size, textureSize;
    // Set before add_option, so it stays the value when --plugin is absent.
    o->pluginPath = DefaultPluginPath(VEXAHOST_DEFAULT_PLUGIN);
    app.add_option("--plugin", o->pluginPath, "Plug-in file to load (default: the one built with the tool)")
        ->type_name("FILE")
        ->group("Plug-in");
    app.add_flag("--info", o->info, "Print the plug-in's information and exit")->group("Plug-in");
    app.add_flag("--list-params", o->listParams,
                 "Print the parameter table (index, name, display name, type, range, default, value after any "
                 "--set, option labels) and exit")
        ->group("Plug-in");
    app.add_option("--list-format", o->listFormat, "Table format for --list-params (default text)")
        ->type_name("text|tsv")
        ->check(CLI::IsMember({"text", "tsv"}).description(""))
        ->group("Plug-in");
    app.add_option("--set", o->sets,
                   "Set a parameter: Name=Value. Names as --list-params shows them (case and '_'/' ' do not "
                   "matter); options by label (Mode=Manual, \"Content=Glass Only\") or position; numbers "
                   "inside the range. Repeatable")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false)
        ->group("Plug-in");
    app.add_flag("--plugin-clock", o->pluginClock,
                 "Let Auto Loop run on the plug-in's own wall clock, as in a live host, instead of the render "
                 "timeline")
        ->group("Plug-in");
    app.add_option("--host-profile", o->hostProfile,
                   "Drive the plug-in as a kind of FFGL host does: " + host::HostProfileNames() +
                       " (default plain); 'list' says what each does")
        ->type_name("NAME")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // "list" passes here and is handled after parsing.
                if (text == "list" || host::FindHostProfile(text)) return std::string();
                return "unknown host profile '" + text + "'; valid: " + host::HostProfileNames() + " or list";
            },
            ""))
        ->group("Plug-in");

    // Kept so --demo can exclude it.
    auto* input = app.add_option("-i,--input", o->input,
                                 "Image (PNG, JPEG) or video file (anything ffmpeg reads); without it the built-in "
                                 "demo plays")
                      ->type_name("FILE")
                      ->group("Input");
    app.add_option("--demo", o->demo,
                   "Built-in demo: card (test card with moving parts), figure (walking figure "
                   "with alpha over transparency) or debris (the figure with Scope=Person and Material=Solid, "
                   "so pieces break off where it moves; --set overrides them)")
        ->type_name("card|figure|debris")
        ->check(CLI::IsMember({"card", "figure", "debris"}).description(""))
        ->excludes(input)
        ->group("Input");
    app.add_option("--size", size,
                   "Output and input size WxH; the input is scaled to it (default: the input's own size, "
                   "1280x720 for the demo)")
        ->type_name("WxH")
        ->group("Input");
    // Kept so --texture-size can exclude it.
    auto* pot = app.add_flag("--pot", o->pot,
                             "Put the picture in a power-of-two texture (lower-left corner, magenta outside), so "
                             "the plug-in sees maxUV below 1")
                    ->group("Input");
    app.add_option("--texture-size", textureSize, "Put the picture in a texture of this larger size WxH instead")
        ->type_name("WxH")
        ->excludes(pot)
        ->group("Input");

    app.add_option("--fps", o->fps, "Frames per second, 0.1 to 1000 (default: the video's rate, else 30)")
        ->type_name("FPS")
        ->check(within(0.1, 1000.0))
        ->group("Time");
    auto* frames =
        app.add_option("--frames", o->frames, "Number of frames (default: one loop of the effect; a video clip once)")
            ->type_name("N")
            ->check(within(1, 1000000))
            ->group("Time");
    app.add_option("--duration", o->duration, "Length in seconds instead of --frames")
        ->type_name("SECONDS")
        ->check(within(0.001, 86400.0))
        ->excludes(frames)
        ->group("Time");
    app.add_option("--start", o->start, "Host time of the first frame in seconds (default 0)")
        ->type_name("SECONDS")
        ->check(within(0.0, 1.0e6))
        ->group("Time");
    app.add_option("--bpm", o->bpm,
                   "Tempo sent with the beat info every frame, 1 to 999 (default 120); the bar phase runs in 4/4 "
                   "from host time 0")
        ->type_name("BPM")
        ->check(within(1.0, 999.0))
        ->group("Time");

    app.add_option("--png", o->pngPattern,
                   "Write PNG frames (alpha kept): a pattern like out/f_%04d.png, or a folder (frame_%05d.png)")
        ->type_name("PATTERN|DIR")
        ->group("Output");
    app.add_option("--video", o->video,
                   "Write a video through ffmpeg: .mp4/.mov/.m4v (H.264), .webm (VP9, alpha kept), .gif")
        ->type_name("FILE")
        ->group("Output");
    app.add_option("--sheet", o->sheet,
                   "Write a contact sheet PNG: frames across one loop, host time and frame number under each")
        ->type_name("FILE.png")
        ->group("Output");
    app.add_option("--sheet-cells", o->sheetCells, "Frames on the contact sheet (default 12)")
        ->type_name("N")
        ->check(within(1, 400))
        ->group("Output");
    app.add_option("--sheet-columns", o->sheetColumns, "Columns of the contact sheet (default 4)")
        ->type_name("N")
        ->check(within(1, 100))
        ->group("Output");
    app.add_option("--sheet-width", o->sheetCellWidth,
                   "Width of one contact-sheet cell in pixels (default: min(width, 320))")
        ->type_name("PIXELS")
        ->check(within(8, 4096))
        ->group("Output");
    app.add_option("--background", o->background,
                   "What transparency is laid over in MP4, GIF and the contact sheet: checker, black, white, "
                   "grey, red, green, blue or #rrggbb (default checker)")
        ->type_name("COLOUR")
        ->group("Output");
    app.add_flag("--flatten-webm", o->flattenWebm, "Lay WebM output over the background too instead of keeping alpha")
        ->group("Output");

    app.add_option("--progress", o->progress, "Progress bar on standard error (default auto: when it is a terminal)")
        ->type_name("auto|on|off")
        ->check(CLI::IsMember({"auto", "on", "off"}).description(""))
        ->group("Reporting");
    app.add_flag("-q,--quiet", o->quiet, "No progress bar and no summary line")->group("Reporting");
    app.add_flag("-v,--verbose", o->verbose, "Print what is rendered and the plug-in's log lines")->group("Reporting");

    try {
        // --size and --texture-size are parsed after CLI11's own checks. Their failures are thrown
        // as ValidationError so they leave through app.exit with the same message format and exit
        // code.
        app.parse(argc, argv);
        if (!size.empty() && !ParseSize(size, &o->width, &o->height))
            throw CLI::ValidationError("--size", "'" + size + "' is not WxH with both sides 1 to 16384, e.g. 1280x720");
        if (!textureSize.empty() && !ParseSize(textureSize, &o->textureWidth, &o->textureHeight))
            throw CLI::ValidationError("--texture-size",
                                       "'" + textureSize + "' is not WxH with both sides 1 to 16384, e.g. 2048x1024");
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the failure message. An exit code of 0 (from
        // --help or --version) ends the run successfully; anything else is a usage error.
        const int code = app.exit(e);
        if (e.get_exit_code() == 0) return kExitOk;  // --help
        (void)code;
        return kExitUsage;
    }
    // Runs only after a clean parse; it prints each profile's name and description and exits
    // without touching the plug-in.
    if (o->hostProfile == "list") {
        for (const host::HostProfile& p : host::HostProfiles())
            std::printf("%-21s %s\n", p.name.c_str(), p.about.c_str());
        return kExitOk;
    }
    // -1 is not an exit code: the caller goes on to render.
    return -1;
}

}  // namespace vexa::tool
