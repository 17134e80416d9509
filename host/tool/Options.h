// Options.h: the vexahost command line, parsed with CLI11 into one plain record.
#pragma once
#include <string>
#include <vector>

namespace vexa::tool {

// Exit codes of the tool.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,  // a file, ffmpeg, the plug-in or GL failed
    kExitUsage = 2,    // the command line is wrong: bad option, parameter name or value
};

struct Options {
    std::string pluginPath;

    // input
    std::string input;                        // image or video file; empty = the built-in demo
    std::string demo = "card";                // card | figure | debris
    int width = 0, height = 0;                // --size; 0 = the input's own size (1280x720 for the demo)
    bool pot = false;                         // input texture rounded up to powers of two
    int textureWidth = 0, textureHeight = 0;  // --texture-size

    // time
    double fps = 0.0;  // 0 = the video's own rate, else 30
    long frames = 0;   // 0 = from --duration, else one loop (whole clip for a video)
    double duration = 0.0;
    double start = 0.0;
    double bpm = 120.0;
    bool pluginClock = false;
    std::string hostProfile = "plain";  // a name of host::HostProfiles()

    // parameters
    std::vector<std::string> sets;

    // output
    std::string pngPattern, video, sheet;
    int sheetCells = 12, sheetColumns = 4, sheetCellWidth = 0;
    std::string background = "checker";
    bool flattenWebm = false;

    // queries and reporting
    bool listParams = false;
    std::string listFormat = "text";  // text | tsv
    bool info = false;
    std::string progress = "auto";  // auto | on | off
    bool quiet = false;
    bool verbose = false;
};

// Parses argv. Returns -1 to go on, or the exit code to leave with (0 after --help, kExitUsage after an
// error, which is already printed with the usage hint).
int ParseOptions(int argc, char** argv, Options* options);

// The plug-in a tool loads by default: a file named as `builtPath`'s next to the tool's own executable (the
// layout of the release archive) when there is one, else `builtPath`, the file built with the tool.
std::string DefaultPluginPath(const std::string& builtPath);

// "1920x1080" -> 1920, 1080 (each 1..16384). False on anything else.
bool ParseSize(const std::string& text, int* width, int* height);

}  // namespace vexa::tool
