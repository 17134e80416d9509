// FrameCases.h: a fixed table of Glass renders that must come out the same from every build of the plug-in
// (the Linux .so on EGL, the Windows DLL on WGL). Each case runs on the host library's session: one instance,
// parameters set by name, a few frames at fixed host times and bar phases, every frame read back as 8-bit RGBA.
// Auto Loop is left out on purpose: it runs on the plug-in's wall clock, so no two runs agree.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexa::frames {

enum class Input {
    TestCard,      // an opaque colourful still picture
    CardWithHole,  // the test card with a transparent band, where Content modes differ
    MovingBlock,   // an opaque textured block crossing a transparent frame: a subject that moves
};

struct FrameCase {
    const char* name;
    int width, height;
    Input input;
    std::vector<std::pair<const char*, float>> params;  // host parameter name, value; set after instantiation
    int frameCount;
    std::vector<float> barPhases;  // one per frame when not empty: sent with the beat info before each frame
    // A case whose last frame this one's must clearly differ from, so that a feature that silently does
    // nothing (no debris, no scaling) cannot pass the comparison by accident. nullptr: none.
    const char* differsFrom;
};

const std::vector<FrameCase>& Cases();
const FrameCase* FindCase(const std::string& name);

// One frame as the host framebuffer holds it: width * height * 4 bytes, rows top to bottom.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// "<folder>/<case>.<frame number, 3 digits>.pam" (a forward slash works on Windows too).
std::string FramePath(const std::string& folder, const FrameCase& c, int frame);

// Portable arbitrary map (PAM, RGB_ALPHA): readable by common image tools. False on an I/O or format error.
bool WritePam(const std::string& path, const Frame& frame);
bool ReadPam(const std::string& path, Frame& frame, std::string* error);

// Renders every case with the plug-in file at `pluginPath` into `folder` (which must exist). Prints one line
// per case. False (with `error`) when the context, the library or a frame fails.
bool RenderAll(const std::string& pluginPath, const std::string& folder, std::string* error);

// Compares the frames in `candidate` with those in `reference`, case by case: the same size and at most
// `tolerance` (in 1/255 steps) apart in every channel of every pixel. Also checks on the reference that each
// case differs from its `differsFrom` case. Prints a table; true when everything holds.
bool CompareAll(const std::string& reference, const std::string& candidate, int tolerance);

}  // namespace vexa::frames
