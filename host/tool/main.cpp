// main.cpp: vexahost — renders an FFGL 2.x effect plug-in headless, as a host drives it.
// Order of work: check the command line, open the input, load the plug-in and check the parameter
// settings (all before any GL work), instantiate, open the outputs, render, close everything in host order.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/lib/HostSession.h"
#include "host/lib/ParamTable.h"
#include "host/tool/Background.h"
#include "host/tool/ContactSheet.h"
#include "host/tool/FrameSource.h"
#include "host/tool/FrameWriter.h"
#include "host/tool/ImageFrames.h"
#include "host/tool/LoopClock.h"
#include "host/tool/Options.h"
#include "host/tool/Progress.h"
#include "host/tool/Report.h"
#include "host/tool/Timeline.h"

namespace vexa::tool {
namespace {

// Thrown nowhere: each step reports through this and returns the exit code.
int Fail(int code, const std::string& message)
{
    // Prints with the tool's prefix and hands back the code, so callers can write return
    // Fail(...).
    std::fprintf(stderr, "vexahost: error: %s\n", message.c_str());
    return code;
}

// Lower-cased extension with its dot: "Sheet.PNG" gives ".png", and a name with no extension gives
// "".
std::string LowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Smallest power of two not below v: 1000 gives 1024, 1024 stays 1024, and 0 or less gives 1.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

// Checks every output choice that needs no plug-in, so a typo fails at once.
int CheckOutputs(const Options& o, Background* background)
{
    // Returns -1 when everything passes; any value of 0 or more is the exit code, which is what
    // Run tests for. It also fills the background that the writers use later.
    std::string error;
    if (!ParseBackground(o.background, background, &error)) return Fail(kExitUsage, error);
    // PngPattern signals a bad pattern by returning an empty string.
    if (!o.pngPattern.empty() && PngPattern(o.pngPattern, &error).empty()) return Fail(kExitUsage, error);
    if (!o.video.empty() && VideoFormatOf(o.video) == VideoFormat::Unknown)
        return Fail(kExitUsage,
                    "cannot tell the video format of '" + o.video + "'; use .mp4, .mov, .m4v, .webm or .gif");
    if (!o.sheet.empty() && LowerExtension(o.sheet) != ".png")
        return Fail(kExitUsage, "the contact sheet '" + o.sheet + "' must be a .png file");
    return -1;
}

// Times each process call up to the GPU's completion.
struct ProcessClock : host::PluginCallHooks {
    std::chrono::steady_clock::time_point begin;
    double ms = 0.0;
    void Before(Call call) override
    {
        if (call == Call::Process) begin = std::chrono::steady_clock::now();
    }
    void After(Call call) override
    {
        if (call != Call::Process) return;
        // glFinish waits for the GPU, so the time covers the plug-in's GPU work and not only the
        // submission of its commands.
        glFinish();
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    }
};

// GL errors the plug-in left behind: reported once, since a host carries on.
void WarnGlErrorsOnce(bool* warned)
{
    // Called after every frame, but the warning is printed only the first time errors appear.
    const std::string glErrors = host::TakeGlErrors();
    if (glErrors.empty() || *warned) return;
    std::fprintf(stderr, "vexahost: warning: GL errors pending after the plug-in's frame: %s\n", glErrors.c_str());
    *warned = true;
}

int Run(const Options& o)
{
    Background background;
    if (const int code = CheckOutputs(o, &background); code >= 0) return code;

    host::HostSession session;
    session.SetHostName("vexahost");
    // An unknown profile name finds nothing and leaves the session's default profile.
    if (const host::HostProfile* profile = host::FindHostProfile(o.hostProfile)) session.SetProfile(*profile);
    std::string error;
    // --info needs only the loaded library: no input, no GL context, no instance.
    if (o.info) {
        if (!session.Open(o.pluginPath, o.verbose, &error)) return Fail(kExitFailure, error);
        PrintInfo(session.Library(), o.pluginPath);
        return kExitOk;
    }

    // The input: a bad file fails before the plug-in is even loaded.
    const bool hasLength = o.frames > 0 || o.duration > 0.0;
    std::unique_ptr<FrameSource> source;
    bool isVideo = false;
    // The demo's settings are put first, and the --set values are appended later, so the user's
    // values are applied last.
    std::vector<std::string> sets;  // the demo's own settings first, so that --set can override them
    if (o.input.empty()) {
        DemoKind kind = DemoKind::Card;
        if (!FindDemo(o.demo, &kind, &sets)) return Fail(kExitUsage, "unknown demo '" + o.demo + "'");
        source = MakeDemoSource(kind);
    } else if (IsStillImage(o.input)) {
        source = OpenImageSource(o.input, &error);
    } else {
        isVideo = true;
        source = OpenVideoSource(o.input, hasLength, &error);
    }
    if (!source) return Fail(kExitFailure, error);
    const SourceInfo info = source->Info();
    // Size precedence: the option, then the source's own size, then 1280x720. For example, a
    // 640x480 image with no --width gives width 640.
    const int width = o.width > 0 ? o.width : info.width > 0 ? info.width : 1280;
    const int height = o.height > 0 ? o.height : info.height > 0 ? info.height : 720;
    int textureWidth = width, textureHeight = height;
    if (o.pot) {
        // With --pot, a 1280x720 picture gets a 2048x1024 texture.
        textureWidth = NextPowerOfTwo(width);
        textureHeight = NextPowerOfTwo(height);
    } else if (o.textureWidth > 0) {
        if (o.textureWidth < width || o.textureHeight < height)
            return Fail(kExitUsage, "--texture-size " + std::to_string(o.textureWidth) + "x" +
                                        std::to_string(o.textureHeight) + " is smaller than the picture " +
                                        std::to_string(width) + "x" + std::to_string(height));
        textureWidth = o.textureWidth;
        textureHeight = o.textureHeight;
    }
    // A source's own frame rate is used only for video inputs; stills and demos default to 30 fps
    // unless --fps is given.
    const double fps = o.fps > 0.0 ? o.fps : (isVideo && info.fps > 0.0 ? info.fps : 30.0);

    // The plug-in, and the settings checked against its table before any GL work.
    if (!session.Open(o.pluginPath, o.verbose, &error)) return Fail(kExitFailure, error);
    const host::ParamTable& table = session.Params();  // read again with the instance by Instantiate()
    sets.insert(sets.end(), o.sets.begin(), o.sets.end());
    // Resolve is used only to check each setting (the assignment is thrown away), so a bad --set
    // fails before any GL setup.
    for (const std::string& set : sets) {
        host::Assignment a;
        if (!table.Resolve(set, &a, &error)) return Fail(kExitUsage, error);
    }

    // Context, then surfaces, then instance; the || stops at the first failure, so error holds
    // that step's message.
    if (!session.CreateContext(&error) ||
        !CreateSurfaces(session, width, height, textureWidth, textureHeight, &error) || !session.Instantiate(&error))
        return Fail(kExitFailure, error);
    // Applied in order, so a --set for the same parameter overrides the demo's earlier one.
    for (const std::string& set : sets) {
        if (!session.Set(set, &error)) return Fail(kExitFailure, error);
    }
    std::vector<float> values;
    std::vector<std::string> texts;
    // values and texts run parallel to the parameter table: a text parameter gets the value 0, and
    // any other parameter gets empty text.
    for (const host::ParamInfo& p : table.Params()) {
        values.push_back(p.IsText() ? 0.f : session.Library().GetParameter(session.Instance(), p.index));
        texts.push_back(p.IsText() ? session.Library().GetParameterText(session.Instance(), p.index).value_or("")
                                   : std::string());
    }
    // Listed after instantiation and the --set values, so the table shows the instance's actual
    // values.
    if (o.listParams) {
        PrintParamTable(table, values, texts, o.listFormat);
        return kExitOk;
    }

    // The timeline and the loop.
    LoopClock clock;
    const host::ParamInfo* mode = table.Find("Mode");
    const host::ParamInfo* loopTime = table.Find("Loop_Time");
    // A missing Mode or Loop_Time parameter counts as 0; the last argument is true unless
    // --plugin-clock is given.
    clock.Setup(table, mode ? values[mode->index] : 0.f, loopTime ? values[loopTime->index] : 0.f, !o.pluginClock);
    Timeline timeline;
    timeline.fps = fps;
    timeline.startSeconds = o.start;
    timeline.bpm = o.bpm;
    const double loopSeconds = clock.LoopSeconds(timeline);
    bool untilEnd = false;  // a video clip played once, to its end
    if (o.frames > 0) {
        timeline.frames = o.frames;
    } else if (o.duration > 0.0) {
        // Example: 2.5 s at 30 fps gives ceil(75 - 1e-6) = 75, and the small subtraction keeps a
        // product a hair above 75 from becoming 76; 0.01 s gives ceil(0.3) = 1, and the floor of 1
        // covers any tinier duration.
        timeline.frames = std::max(1L, long(std::ceil(o.duration * fps - 1e-6)));
    } else if (isVideo) {
        untilEnd = true;
        // Rendering then runs until the source reports End; a clip of unknown length gives 0 here.
        timeline.frames = long(std::lround(info.seconds * fps));  // an estimate, for the bar and the sheet
    } else {
        // One loop, or 4 seconds when there is none: a 2 s loop at 30 fps gives 60 frames, and no
        // loop gives 120.
        timeline.frames = std::max(1L, long(std::lround((loopSeconds > 0.0 ? loopSeconds : 4.0) * fps)));
    }
    // When the tool's clock drives Auto Loop, the mode parameter is set to its manual value before
    // the first frame.
    if (clock.DrivesProgress()) session.SetValue(clock.ModeIndex(), clock.ManualValue());
    if (!source->Begin(width, height, fps, &error)) return Fail(kExitFailure, error);

    // Outputs, opened before the first frame so a missing ffmpeg or folder fails at once.
    std::vector<std::unique_ptr<FrameWriter>> writers;
    if (!o.pngPattern.empty()) {
        writers.push_back(OpenPngSequence(o.pngPattern, &error));
        if (!writers.back()) return Fail(kExitFailure, error);
    }
    if (!o.video.empty()) {
        writers.push_back(OpenVideo(o.video, width, height, fps, background, o.flattenWebm, &error));
        if (!writers.back()) return Fail(kExitFailure, error);
    }
    if (!o.sheet.empty()) {
        // Catches the video of unknown length, whose estimate above came out as 0.
        if (timeline.frames <= 0)
            return Fail(kExitUsage,
                        "the length of '" + o.input + "' is unknown: give --frames or --duration for a contact sheet");
        // The sheet spans one loop when it is shorter than the render, otherwise the whole render.
        const double span =
            loopSeconds > 0.0 ? std::min(loopSeconds, timeline.DurationSeconds()) : timeline.DurationSeconds();
        std::string title = session.PluginName() + "  |  " + info.description + "  |  " + std::to_string(width) + "x" +
                            std::to_string(height);
        for (const std::string& set : sets) title += "  " + set;
        // Cells default to the picture width, capped at 320 pixels.
        const int cellWidth = o.sheetCellWidth > 0 ? o.sheetCellWidth : std::min(width, 320);
        writers.push_back(OpenContactSheet(o.sheet, PickSheetFrames(timeline.frames, fps, span, o.sheetCells), width,
                                           height, cellWidth, o.sheetColumns, title, background, &error));
        if (!writers.back()) return Fail(kExitFailure, error);
    }
    if (writers.empty() && !o.quiet)
        std::fprintf(stderr, "vexahost: no --png, --video or --sheet given: rendering for timing only\n");
    if (o.verbose) {
        std::fprintf(stderr, "vexahost: %s -> %dx%d (texture %dx%d), %s%ld frames at %g fps from %g s, %g bpm%s\n",
                     info.description.c_str(), width, height, textureWidth, textureHeight, untilEnd ? "about " : "",
                     timeline.frames, fps, o.start, o.bpm,
                     clock.DrivesProgress() ? "; Auto Loop played on the render timeline" : "");
    }

    // The render.
    const bool showProgress =
        !o.quiet && (o.progress == "on" || (o.progress == "auto" && Progress::StderrIsTerminal()));
    // A total of 0 tells the progress bar that the length is unknown.
    Progress progress(showProgress, untilEnd ? 0 : timeline.frames);
    const auto began = std::chrono::steady_clock::now();
    double pluginMs = 0.0;
    long done = 0;
    bool warnedGlErrors = false;
    ProcessClock processClock;
    session.SetHooks(&processClock);
    Image input, output;
    // With untilEnd, the frame count is ignored and only the source's End status stops the loop.
    for (long i = 0; untilEnd || i < timeline.frames; ++i) {
        const double seconds = timeline.Seconds(i);
        const FrameSource::Status status = source->Next(seconds, &input, &error);
        if (status == FrameSource::Status::Error) return Fail(kExitFailure, error);
        // End is a clean stop: the writers still get Finish below with the frames done so far.
        if (status == FrameSource::Status::End) break;
        if (clock.DrivesProgress()) session.SetValue(clock.ProgressIndex(), clock.ProgressAt(seconds));
        host::FrameCall call;
        call.hostSeconds = seconds;
        call.beat = host::BeatInfo{float(o.bpm), float(timeline.BarPhase(seconds))};
        if (!ProcessImage(session, call, input, &error)) return Fail(kExitFailure, error);
        ReadOutput(session, &output);
        WarnGlErrorsOnce(&warnedGlErrors);
        // Set by ProcessClock's hooks during ProcessImage.
        const double ms = processClock.ms;
        pluginMs += ms;
        for (auto& writer : writers) {
            if (!writer->Write(i, seconds, output, &error)) return Fail(kExitFailure, error);
        }
        ++done;
        // Passes the running average plug-in time per frame.
        progress.Update(done, pluginMs / double(done));
    }
    progress.End();
    for (auto& writer : writers) {
        // A video's ffmpeg exit status is first seen here, so a failure can still appear after
        // every frame has been written.
        if (!writer->Finish(&error)) return Fail(kExitFailure, error);
    }
    session.Close();
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The total time covers the render loop, the writers' Finish and closing the session.
    if (!o.quiet) std::printf("%s\n", SummaryLine(done, width, height, total, pluginMs).c_str());
    return kExitOk;
}

}  // namespace
}  // namespace vexa::tool

int main(int argc, char** argv)
{
#if !defined(_WIN32)
    // Without this, writing to an exited ffmpeg would end the whole process before any message
    // could be printed.
    std::signal(SIGPIPE, SIG_IGN);  // a dead ffmpeg shows up as a failed write, not as a killed tool
#endif
    vexa::tool::Options options;
    const int parsed = vexa::tool::ParseOptions(argc, argv, &options);
    // Zero or more means ParseOptions has already settled the exit code; otherwise the run goes
    // ahead.
    if (parsed >= 0) return parsed;
    // Any exception escaping Run becomes an error message and a failure exit.
    try {
        return vexa::tool::Run(options);
    } catch (const std::exception& e) {
        return vexa::tool::Fail(vexa::tool::kExitFailure, e.what());
    }
}
