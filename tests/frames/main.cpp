// vexa_frames: renders the fixed table of Glass cases with one build of the plug-in, or compares two such
// renders. Used to show that the Windows DLL (under Wine) draws what the Linux library draws.
//   vexa_frames render PLUGIN_FILE OUTPUT_FOLDER
//   vexa_frames compare REFERENCE_FOLDER CANDIDATE_FOLDER [TOLERANCE_IN_255THS, default 1]
//   vexa_frames list
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/frames/FrameCases.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: vexa_frames render PLUGIN_FILE OUTPUT_FOLDER\n"
                 "       vexa_frames compare REFERENCE_FOLDER CANDIDATE_FOLDER [TOLERANCE_IN_255THS]\n"
                 "       vexa_frames list\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 2) {
        for (const vexa::frames::FrameCase& c : vexa::frames::Cases()) std::printf("%s\n", c.name);
        return 0;
    }
    if (command == "render" && argc == 4) {
        std::string error;
        if (!vexa::frames::RenderAll(argv[2], argv[3], &error)) {
            std::fprintf(stderr, "vexa_frames: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "compare" && (argc == 4 || argc == 5)) {
        char* end = nullptr;
        const long tolerance = argc == 5 ? std::strtol(argv[4], &end, 10) : 1;
        if ((argc == 5 && (end == argv[4] || *end != '\0')) || tolerance < 0 || tolerance > 255) return Usage();
        return vexa::frames::CompareAll(argv[2], argv[3], int(tolerance)) ? 0 : 1;
    }
    return Usage();
}
