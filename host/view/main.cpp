// main.cpp: vexaview — plays an FFGL 2.x effect plug-in live in a window (see Viewer.h).
#include <csignal>
#include <cstdio>
#include <exception>

#include "host/tool/Report.h"
#include "host/view/ViewOptions.h"
#include "host/view/Viewer.h"

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);  // a dead ffmpeg shows up as a failed write, not as a killed window
    vexa::view::ViewOptions options;
    const int parsed = vexa::view::ParseViewOptions(argc, argv, &options);
    if (parsed >= 0) return parsed;
    if (options.pluginPath.empty()) {
        std::fprintf(stderr, "vexaview: error: %s\n", options.pluginMissing.c_str());
        return vexa::view::kViewFailure;
    }
    if (options.listParams)
        return vexa::tool::ListPluginParams(options.pluginPath, options.sets, options.listFormat, "vexaview");
    try {
        vexa::view::Viewer viewer(options);
        return viewer.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexaview: error: %s\n", e.what());
        return vexa::view::kViewFailure;
    }
}
