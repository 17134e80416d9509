// ViewOptions.h: the vexaview command line, parsed with CLI11 into one plain record.
#pragma once
#include <string>
#include <vector>

namespace vexa::view {

struct ViewOptions {
    std::string pluginPath;
    std::string pluginMissing;  // why there is no default plug-in, when pluginPath is empty
    std::string input;          // image or video file; empty = a built-in demo or a camera
    std::string demo = "card";  // card | figure | debris
    std::string camera;         // a V4L2 device, e.g. /dev/video0
    int width = 1280, height = 720;
    std::vector<std::string> sets;
    double bpm = 120.0;
    bool pluginClock = false;
    std::string background = "checker";
    std::string script;  // command file: scripted mode
    double fps = 30.0;   // host-time frame rate of the scripted mode; rate videos are read at
    bool passTimes = false;
    bool verbose = false;
    bool listParams = false;          // print the parameter table and exit
    std::string listFormat = "text";  // text | tsv
};

// Parses argv. Returns -1 to go on, or the exit code to leave with (0 after --help, 2 after an error,
// which is already printed).
int ParseViewOptions(int argc, char** argv, ViewOptions* options);

}  // namespace vexa::view
