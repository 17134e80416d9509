// ViewOptions.cpp: CLI11 set-up and the checks that need no window.
#include "host/view/ViewOptions.h"

#include <CLI/CLI.hpp>

#include "host/tool/Options.h"

#ifndef VEXAVIEW_DEFAULT_PLUGIN
#define VEXAVIEW_DEFAULT_PLUGIN "VexaGlass.so"
#endif

namespace vexa::view {

int ParseViewOptions(int argc, char** argv, ViewOptions* o)
{
    CLI::App app{
        "vexaview: plays an FFGL 2.x effect plug-in live in a window. The plug-in is loaded only through plugMain, "
        "as a VJ host loads it; a panel built from its parameter table drives it, over a built-in demo, a "
        "picture, a video or a camera.\n\n"
        "  vexaview                                  the demo test card\n"
        "  vexaview -i clip.mp4 --set Mode=Manual    a video, looping\n"
        "  vexaview --camera /dev/video0             a camera through ffmpeg\n"
        "  vexaview --script run.txt                 scripted (see host/view/Script.h), e.g. under xvfb-run\n"};
    o->pluginPath = tool::DefaultPluginPath(VEXAVIEW_DEFAULT_PLUGIN);
    std::string size;
    app.add_option("--plugin", o->pluginPath, "Plug-in file (default: the one built with the tool)");
    app.add_option("-i,--input", o->input, "Picture (PNG, JPEG, ...) or video file (anything ffmpeg reads)");
    app.add_option("--demo", o->demo, "Built-in demo: card, figure or debris")
        ->check(CLI::IsMember({"card", "figure", "debris"}));
    app.add_option("--camera", o->camera, "Camera device read through ffmpeg, e.g. /dev/video0");
    app.add_option("--size", size, "Window size WxH (default 1280x720); the picture fills the window");
    app.add_option("--set", o->sets, "Parameter Name=Value, as vexahost (repeatable)");
    app.add_option("--bpm", o->bpm, "Tempo sent with the beat info (default 120)")->check(CLI::Range(20.0, 300.0));
    app.add_flag("--plugin-clock", o->pluginClock, "Let Auto Loop run on the plug-in's own wall clock");
    app.add_option("--background", o->background, "checker (default), black, white, grey, red, green, blue or #rrggbb");
    app.add_option("--script", o->script, "Command file: run it and quit (scripted mode)");
    app.add_option("--fps", o->fps, "Scripted mode: frames per second of host time (default 30)")
        ->check(CLI::Range(1.0, 240.0));
    app.add_flag("--pass-times", o->passTimes, "Show the plug-in's per-section GPU times (sets FX_PASS_TIMES)");
    app.add_flag("-v,--verbose", o->verbose, "Print the plug-in's log lines");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (!size.empty() && !tool::ParseSize(size, &o->width, &o->height)) {
        std::fprintf(stderr, "vexaview: error: --size '%s' is not WxH\n", size.c_str());
        return 2;
    }
    if (!o->input.empty() && !o->camera.empty()) {
        std::fprintf(stderr, "vexaview: error: give either --input or --camera\n");
        return 2;
    }
    return -1;
}

}  // namespace vexa::view
