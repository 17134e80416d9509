// FrameCases.cpp: the case table, the renders through plugMain, PAM files and the comparison.
#include "tests/frames/FrameCases.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/lib/HostGl.h"
#include "host/lib/HostSession.h"

namespace vexa::frames {
namespace {

using vexa::host::Rgba;

constexpr double kFirstHostTime = 10.0;  // seconds; frames follow at 30 per second
// Frame f is drawn at host time 10 + f / 30 seconds: frame 3 at 10.1 s.
constexpr double kFrameSeconds = 1.0 / 30.0;
// Sent as the tempo with each bar phase, only in cases that list bar phases.
constexpr float kBpm = 120.f;

// Each colour channel cycles over a different period: red over 32 columns, green over 24 rows,
// blue over 16 diagonals; alpha is always 1. At (5, 3): red 35 % 32 = 3 gives 3/31, green 15/23,
// blue 8/15.
Rgba TestCard(int x, int y)
{
    return Rgba{float((x * 7) % 32) / 31.f, float((y * 5) % 24) / 23.f, float((x + y) % 16) / 15.f, 1.f};
}

// A 36 x 44 block of the test card, 5 pixels further right every frame, on transparent black.
Rgba MovingBlock(int frame, int x, int y)
{
    // Frame 0 covers columns 16..51. Frame 15 starts at 91 and covers 91..126, still inside the
    // 128-wide debris cases. Rows 14..57 in every frame.
    const int left = 16 + frame * 5;
    const bool inside = x >= left && x < left + 36 && y >= 14 && y < 58;
    return inside ? TestCard(x, y) : Rgba{0.f, 0.f, 0.f, 0.f};
}

// The test card with a transparent vertical band over its left third.
Rgba CardWithHole(int x, int y)
{
    // Columns 8..39 are transparent, 32 of the 96 columns of the Content cases.
    return x >= 8 && x < 40 ? Rgba{0.f, 0.f, 0.f, 0.f} : TestCard(x, y);
}

Rgba InputPixel(Input input, int frame, int x, int y)
{
    switch (input) {
        case Input::MovingBlock:
            return MovingBlock(frame, x, y);
        case Input::CardWithHole:
            return CardWithHole(x, y);
        case Input::TestCard:
            // TestCard breaks out to the shared return below, so the function returns a picture
            // for every input.
            break;
    }
    return TestCard(x, y);
}

std::vector<FrameCase> MakeCases()
{
    const float kManual = 1.f, kBeat = 2.f;
    const float kSource = 0.f, kSourceAndGlass = 1.f, kGlassOnly = 2.f;
    const float kFull = 1.f, kHalf = 3.f;   // Render_Scale elements "Full" and "50%"
    const float kNone = 0.f, kSolid = 3.f;  // Material elements "None" and "Solid"
    // Each row gives the name, size, input, parameters, frame count, bar phases and control case.
    // Controls are looked up by name, so row order does not affect them. In beat_bars the phase
    // wraps at 0.9 to 0.2 and at 0.8 to 0.1; the step from 0.2 back to 0.15 is the jitter.
    std::vector<FrameCase> cases = {
        // Manual progress across the whole shatter: intact, cracking, flying apart, nearly gone.
        {"manual_0.00", 96, 54, Input::TestCard, {{"Mode", kManual}, {"Progress", 0.f}}, 3, {}, nullptr},
        {"manual_0.35", 96, 54, Input::TestCard, {{"Mode", kManual}, {"Progress", 0.35f}}, 3, {}, "manual_0.00"},
        {"manual_0.70", 96, 54, Input::TestCard, {{"Mode", kManual}, {"Progress", 0.7f}}, 3, {}, "manual_0.35"},
        {"manual_0.98",
         96,
         54,
         Input::TestCard,
         {{"Mode", kManual}, {"Progress", 0.98f}, {"Explode", 2.f}, {"Spin", 3.f}},
         3,
         {},
         "manual_0.70"},
        // The three Content modes in mid flight. Over an opaque picture "Source" and "Source + Glass" look the
        // same (the picture covers the tint), so the input has a transparent band.
        {"content_source",
         96,
         54,
         Input::CardWithHole,
         {{"Mode", kManual}, {"Progress", 0.5f}, {"Content", kSource}},
         3,
         {},
         nullptr},
        {"content_source_glass",
         96,
         54,
         Input::CardWithHole,
         {{"Mode", kManual}, {"Progress", 0.5f}, {"Content", kSourceAndGlass}},
         3,
         {},
         "content_source"},
        {"content_glass_only",
         96,
         54,
         Input::CardWithHole,
         {{"Mode", kManual}, {"Progress", 0.5f}, {"Content", kGlassOnly}},
         3,
         {},
         "content_source_glass"},
        // Render scale: the main pass at full size, and at half size followed by the blit.
        {"scale_full",
         128,
         72,
         Input::TestCard,
         {{"Mode", kManual}, {"Progress", 0.6f}, {"Render_Scale", kFull}},
         3,
         {},
         nullptr},
        {"scale_50",
         128,
         72,
         Input::TestCard,
         {{"Mode", kManual}, {"Progress", 0.6f}, {"Render_Scale", kHalf}},
         3,
         {},
         "scale_full"},
        // Beat (bars), a 2-bar loop: the phase wraps twice, once with jitter that must not count as a bar.
        {"beat_bars",
         96,
         54,
         Input::TestCard,
         {{"Mode", kBeat}, {"Loop_Time", 2.f}},
         10,
         {0.0f, 0.3f, 0.6f, 0.9f, 0.2f, 0.15f, 0.5f, 0.8f, 0.1f, 0.45f},
         nullptr},
        // Debris: a moving subject sheds "Solid" pieces; the same session without debris as the control.
        {"debris_none",
         128,
         72,
         Input::MovingBlock,
         {{"Mode", kManual}, {"Progress", 0.f}, {"Scope", 1.f}, {"Material", kNone}, {"Debris", 1.f}},
         16,
         {},
         nullptr},
        {"debris_solid",
         128,
         72,
         Input::MovingBlock,
         {{"Mode", kManual}, {"Progress", 0.f}, {"Scope", 1.f}, {"Material", kSolid}, {"Debris", 1.f}},
         16,
         {},
         "debris_none"},
    };
    return cases;
}

bool Fail(std::string* error, const std::string& text)
{
    // `error` may be null; the result is always false, so callers can return it directly.
    if (error) *error = text;
    return false;
}

// The host framebuffer's bytes with row 0 at the top, as image files store them.
Frame TopDown(int width, int height, const std::vector<uint8_t>& bottomUp)
{
    Frame frame;
    frame.width = width;
    frame.height = height;
    // The output takes its size from the bytes read back, which must hold width * height * 4
    // bytes.
    frame.rgba.resize(bottomUp.size());
    const size_t row = size_t(width) * 4;
    // Output row y copies source row height - 1 - y: with height 54, row 0 comes from row 53.
    for (int y = 0; y < height; ++y) {
        std::memcpy(&frame.rgba[size_t(y) * row], &bottomUp[size_t(height - 1 - y) * row], row);
    }
    return frame;
}

// Renders one case on `session` (context current, plug-in open); every frame is written as it is read back.
bool RenderCase(vexa::host::HostSession& session, const FrameCase& c, const std::string& folder, std::string* error)
{
    const std::string where = std::string(c.name) + ": ";
    // Every failure releases the instance and the surfaces before reporting, so the shared session
    // is empty for whatever runs next. The reason is prefixed with the case name.
    auto fail = [&](const std::string& text) {
        session.Deinstantiate();
        session.ReleaseSurfaces();
        return Fail(error, where + text);
    };

    vexa::host::TextureDesc desc;
    // The hardware size equals the picture size, so the input texture has no padding.
    desc.width = desc.hardwareWidth = c.width;
    desc.height = desc.hardwareHeight = c.height;
    desc.internalFormat = GL_RGBA8;
    // Builds a case's input for one frame. Frame 0's picture goes in when the input is created;
    // later frames are uploaded only for MovingBlock, the only input that changes.
    const auto picture = [&](int frame) {
        return vexa::host::MakeRgba(c.width, c.height, [&](int x, int y) { return InputPixel(c.input, frame, x, y); });
    };
    std::string why;
    // Target, input, then instance, stopping at the first failure with its reason in `why`.
    if (!session.CreateTarget(c.width, c.height, &why) || !session.CreateInput(desc, picture(0).data(), &why) ||
        !session.Instantiate(&why))
        return fail(why);
    // Parameters are set in table order after instantiation; a name the session rejects fails the
    // case.
    for (const auto& [name, value] : c.params) {
        if (!session.SetByName(name, value, &why)) return fail(why);
    }
    for (int f = 0; f < c.frameCount; ++f) {
        if (f > 0 && c.input == Input::MovingBlock) session.Input().Upload(picture(f).data());
        vexa::host::FrameCall call;
        call.hostSeconds = kFirstHostTime + f * kFrameSeconds;
        // Phases are taken modulo their count; beat_bars has as many phases as frames, so each is
        // sent once.
        if (!c.barPhases.empty()) call.beat = vexa::host::BeatInfo{kBpm, c.barPhases[size_t(f) % c.barPhases.size()]};
        call.clearTarget = true;
        if (session.Frame(call) != ffgl::FF_SUCCESS) return fail("frame " + std::to_string(f) + " failed");
        // Any GL error text left after a frame fails the case, naming the frame.
        const std::string glErrors = vexa::host::TakeGlErrors();
        if (!glErrors.empty()) return fail("frame " + std::to_string(f) + " left GL errors: " + glErrors);
        // Each frame is read back, flipped to top-down rows and written before the next frame is
        // drawn.
        const Frame frame = TopDown(c.width, c.height, session.Target().ReadPixelsRgba8());
        if (!WritePam(FramePath(folder, c, f), frame)) return fail("cannot write " + FramePath(folder, c, f));
    }
    session.Deinstantiate();
    session.ReleaseSurfaces();
    return true;
}

struct Difference {
    int maxStep = 0;     // largest channel difference, in 1/255 steps
    int pixelsOver = 0;  // pixels with some channel more than the tolerance apart
};

// Walks a four bytes at a time and indexes b in step, so b must be at least as large; CompareAll
// checks the sizes first. A pixel counts once, however many of its channels are over: with
// tolerance 1, 200 against 202 in any channel counts.
Difference Compare(const Frame& a, const Frame& b, int tolerance)
{
    Difference d;
    for (size_t p = 0; p + 3 < a.rgba.size(); p += 4) {
        int worst = 0;
        for (size_t ch = 0; ch < 4; ++ch) worst = std::max(worst, std::abs(int(a.rgba[p + ch]) - int(b.rgba[p + ch])));
        d.maxStep = std::max(d.maxStep, worst);
        d.pixelsOver += worst > tolerance;
    }
    return d;
}

}  // namespace

const std::vector<FrameCase>& Cases()
{
    // Built on the first call and kept for the process, so pointers returned by FindCase stay
    // valid.
    static const std::vector<FrameCase> cases = MakeCases();
    return cases;
}

const FrameCase* FindCase(const std::string& name)
{
    for (const FrameCase& c : Cases()) {
        // First case with that exact name; nullptr when there is none.
        if (name == c.name) return &c;
    }
    return nullptr;
}

std::string FramePath(const std::string& folder, const FrameCase& c, int frame)
{
    char number[16];
    // Three digits with leading zeros: frame 7 of beat_bars in "out" gives
    // "out/beat_bars.007.pam". Numbers above 999 take more digits.
    std::snprintf(number, sizeof(number), "%03d", frame);
    return folder + "/" + c.name + "." + number + ".pam";
}

bool WritePam(const std::string& path, const Frame& frame)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", frame.width,
                 frame.height);
    // The pixel bytes go out as stored, top-down rows, right after the header. A short write or a
    // failing close gives false.
    const bool written = std::fwrite(frame.rgba.data(), 1, frame.rgba.size(), file) == frame.rgba.size();
    return std::fclose(file) == 0 && written;
}

bool ReadPam(const std::string& path, Frame& frame, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Fail(error, "cannot open " + path);
    int width = 0, height = 0, depth = 0, maxval = 0;
    // Spaces in the format match any whitespace, newlines included, and the words must appear as
    // written. Only the four numbers are counted in `fields`.
    const int fields = std::fscanf(file, "P7 WIDTH %d HEIGHT %d DEPTH %d MAXVAL %d TUPLTYPE RGB_ALPHA", &width, &height,
                                   &depth, &maxval);
    char end[8] = {};
    // At most six characters are read into `end`. A single newline must follow ENDHDR, so the
    // pixel data starts right after it.
    const bool header = fields == 4 && std::fscanf(file, " %6s", end) == 1 && std::strcmp(end, "ENDHDR") == 0 &&
                        std::fgetc(file) == '\n';
    // The 16384 cap keeps width * height * 4 at most 1 GiB.
    if (!header || width <= 0 || height <= 0 || width > 16384 || height > 16384 || depth != 4 || maxval != 255) {
        std::fclose(file);
        return Fail(error, path + " is not an 8-bit RGBA PAM file");
    }
    frame.width = width;
    frame.height = height;
    frame.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    const bool complete = std::fread(frame.rgba.data(), 1, frame.rgba.size(), file) == frame.rgba.size();
    std::fclose(file);
    // True when every byte arrived; otherwise false with the reason. Bytes past the frame are not
    // checked.
    return complete || Fail(error, path + " is cut short");
}

bool RenderAll(const std::string& pluginPath, const std::string& folder, std::string* error)
{
    vexa::host::HostSession session;
    // One context and one opened library serve every case; each case makes and releases its own
    // instance on them.
    if (!session.CreateContext(error) || !session.Open(pluginPath, false, error)) return false;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Printing the renderer and version records which driver drew these frames.
    std::printf("renderer: %s, OpenGL %s\n", renderer ? renderer : "?", version ? version : "?");
    for (const FrameCase& c : Cases()) {
        // Stops at the first failing case; files already written for earlier cases stay.
        if (!RenderCase(session, c, folder, error)) return false;
        std::printf("rendered %-22s %3d x %-3d %2d frames\n", c.name, c.width, c.height, c.frameCount);
        std::fflush(stdout);
    }
    return true;  // the session closes in host order
}

bool CompareAll(const std::string& reference, const std::string& candidate, int tolerance)
{
    bool ok = true;
    std::printf("%-22s %6s %9s %12s  %s\n", "case", "frames", "max diff", "pixels over", "result");
    for (const FrameCase& c : Cases()) {
        Difference worst;
        std::string problem, control;
        // A read or size problem stops this case's frames. The largest difference is the worst
        // over all frames, and the pixels over are summed across them.
        for (int f = 0; f < c.frameCount && problem.empty(); ++f) {
            Frame a, b;
            if (!ReadPam(FramePath(reference, c, f), a, &problem) ||
                !ReadPam(FramePath(candidate, c, f), b, &problem)) {
                break;
            }
            if (a.width != b.width || a.height != b.height) {
                problem = "frame " + std::to_string(f) + " sizes differ";
                break;
            }
            const Difference d = Compare(a, b, tolerance);
            worst.maxStep = std::max(worst.maxStep, d.maxStep);
            worst.pixelsOver += d.pixelsOver;
        }
        // The tolerance failure is reported only when no earlier problem was found.
        if (problem.empty() && worst.pixelsOver > 0)
            problem = "differs by more than " + std::to_string(tolerance) + "/255";
        // The control: on the reference, the last frame must clearly differ from the named case's last frame.
        if (problem.empty() && c.differsFrom) {
            const FrameCase* other = FindCase(c.differsFrom);
            Frame a, b;
            if (!other) {
                problem = std::string("unknown control case ") + c.differsFrom;
            } else if (ReadPam(FramePath(reference, c, c.frameCount - 1), a, &problem) &&
                       ReadPam(FramePath(reference, *other, other->frameCount - 1), b, &problem)) {
                // The control is checked on the reference alone. It needs at least max(8, w * h /
                // 200) pixels more than 8/255 apart: 96 x 54 gives 25, 128 x 72 gives 46. Frames
                // of different sizes also fail.
                const Difference d = Compare(a, b, 8);
                const int needed = std::max(8, a.width * a.height / 200);  // half a percent of the frame
                if (a.width != b.width || a.height != b.height || d.pixelsOver < needed) {
                    problem = "looks like " + std::string(c.differsFrom) + " (" + std::to_string(d.pixelsOver) +
                              " pixels apart by more than 8/255, " + std::to_string(needed) + " needed)";
                } else {
                    control = " (" + std::to_string(d.pixelsOver) + " px unlike " + c.differsFrom + ")";
                }
            }
        }
        std::printf("%-22s %6d %7d/255 %12d  %s\n", c.name, c.frameCount, worst.maxStep, worst.pixelsOver,
                    problem.empty() ? ("same" + control).c_str() : ("FAIL: " + problem).c_str());
        // A failing case does not stop the others; the result is true only when every case passed.
        ok = ok && problem.empty();
    }
    std::fflush(stdout);
    return ok;
}

}  // namespace vexa::frames
