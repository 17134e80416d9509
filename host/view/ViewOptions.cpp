// ViewOptions.cpp: CLI11 set-up and the checks that need no window.
#include "host/view/ViewOptions.h"

#include <CLI/CLI.hpp>

#include "host/tool/Options.h"

namespace vexa::view {

// Returns -1 to go on. Otherwise the result is an exit code: 0 after --help or --version, and 2
// for a bad command line.
int ParseViewOptions(int argc, char** argv, ViewOptions* o)
{
    CLI::App app{
        "vexaview: plays an FFGL 2.x effect plug-in (by default Vexa Glass) live in a window. The plug-in is loaded "
        "only through plugMain, as a VJ host loads it; a panel built from its parameter table drives it, over a "
        "built-in demo, a picture, a video or a camera.",
        "vexaview"};
    app.footer(
        "Examples:\n"
        "  vexaview                                  the demo test card\n"
        "  vexaview -i clip.mp4 --set Mode=Manual    a video, looping\n"
        "  vexaview --camera /dev/video0             a camera through ffmpeg\n"
        "  vexaview --list-params                    the plug-in's parameters, for --set\n\n"
        "Keys in the window: H hides the panel, F (or F11) fullscreen, Esc leaves it, Space play/pause, T tap tempo.\n"
        "Files: Open file... in the panel, or drop a picture, video or preset (.json) onto the window.\n\n"
        "Scripted mode (--script FILE, e.g. under xvfb-run): one command a line, '#' starts a comment:\n"
        "  set NAME=VALUE, reset [NAME], frames N, time S, fps N, bpm N, tap, play, pause, size WxH,\n"
        "  demo NAME, open FILE, camera DEVICE, drop FILE, background C, snapshot F.png, screenshot F.png,\n"
        "  record F.mp4, stop, save F.json, load F.json, reload, waitreload [S], click LABEL, key NAME, quit.\n"
        "Host time then moves 1 / fps per frame; the exit code is 1 when an error was shown.\n\n"
        "Exit codes: 0 success; 1 no window, or an error in scripted mode; 2 a bad command line.");
    // Sets the width of the option column in the help text.
    app.get_formatter()->column_width(30);
    app.set_version_flag("--version", std::string("vexaview ") + tool::ToolsVersion());
    // Every CLI11 parse error is printed in this form.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "vexaview: error: " + std::string(e.what()) + "\nRun with --help for the options.\n";
    });
    // The default is filled in before parsing, so --plugin replaces it only when given.
    o->pluginPath = tool::DefaultPluginPath("vexaview", &o->pluginMissing);
    // The size text is read by CLI11 and parsed into width and height after the parse.
    std::string size;
    app.add_option("--plugin", o->pluginPath, "Plug-in file (default: VexaGlass.so beside vexaview)")
        ->type_name("FILE");
    app.add_option("-i,--input", o->input,
                   "Picture (PNG, JPEG, BMP, TGA, PSD, PNM, WebP, TIFF) or video file (anything ffmpeg reads)")
        ->type_name("FILE");
    // IsMember rejects other names. The empty description keeps the validator's own text out of
    // the help, since type_name already lists the choices.
    app.add_option("--demo", o->demo, "Built-in demo: card, figure or debris")
        ->type_name("card|figure|debris")
        ->check(CLI::IsMember({"card", "figure", "debris"}).description(""));
    app.add_option("--camera", o->camera, "Camera device read through ffmpeg, e.g. /dev/video0")->type_name("DEVICE");
    app.add_option("--size", size, "Window size WxH (default 1280x720); the picture keeps its aspect in it")
        ->type_name("WxH");
    app.add_option("--set", o->sets, "Parameter Name=Value, as --list-params names them (repeatable)")
        ->type_name("NAME=VALUE");
    app.add_flag("--list-params", o->listParams, "Print the plug-in's parameter table (after any --set) and exit");
    app.add_option("--list-format", o->listFormat, "Table format for --list-params (default text)")
        ->type_name("text|tsv")
        ->check(CLI::IsMember({"text", "tsv"}).description(""));
    app.add_option("--bpm", o->bpm, "Tempo sent with the beat info, 20 to 300 (default 120)")
        ->type_name("BPM")
        ->check(CLI::Range(20.0, 300.0).description(""));
    app.add_flag("--plugin-clock", o->pluginClock, "Let Auto Loop run on the plug-in's own wall clock");
    app.add_option("--background", o->background, "checker (default), black, white, grey, red, green, blue or #rrggbb")
        ->type_name("COLOUR");
    app.add_option("--script", o->script, "Command file: run it and quit (scripted mode, see below)")
        ->type_name("FILE");
    app.add_option("--fps", o->fps, "Scripted mode: frames per second of host time, 1 to 240 (default 30)")
        ->type_name("FPS")
        ->check(CLI::Range(1.0, 240.0).description(""));
    app.add_flag("--pass-times", o->passTimes, "Show the plug-in's per-section GPU times (sets FX_PASS_TIMES)");
    app.add_flag("-v,--verbose", o->verbose, "Print the plug-in's log lines");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11's exit() prints the help, version or error and returns its exit code. Help and
        // version give 0; a parse error is mapped to 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    // Without --size, the width and height already in `o` are kept.
    if (!size.empty() && !tool::ParseSize(size, &o->width, &o->height)) {
        std::fprintf(stderr, "vexaview: error: --size '%s' is not WxH\n", size.c_str());
        return 2;
    }
    // The two sources are checked only after parsing, and giving both is treated as a bad command
    // line.
    if (!o->input.empty() && !o->camera.empty()) {
        std::fprintf(stderr, "vexaview: error: give either --input or --camera\n");
        return 2;
    }
    return -1;
}

}  // namespace vexa::view
