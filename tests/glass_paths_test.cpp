// The built plug-in driven through plugMain the way hosts drive it, against itself and against its full-loops
// build (VexaGlassFullLoops: every pixel searches without the candidate lists): a host viewport with an offset
// reaches every pass, and randomised clips over all parameters draw the same frames, bit for bit, on both paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/lib/HostGl.h"
#include "host/lib/HostSession.h"
#include "tests/frame_compare.h"
#include "tests/gl_context.h"
#include "tests/host_fixture.h"

namespace {

using vexa::host::Pixels;
using vexa::host::Rgba;
using namespace vexa::test;

// A small generator, the same sequence on every platform.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : state_(seed) {}
    uint32_t Bits()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    float Next() { return float(Bits()) / float(1u << 24); }  // 0..1
    float In(float lo, float hi) { return lo + (hi - lo) * Next(); }
    int Int(int lo, int hi) { return lo + int(Bits() % uint32_t(hi - lo + 1)); }  // lo..hi

private:
    uint32_t state_;
};

// A disc with alpha over transparency at horizontal place `centreX` (picture heights), on the test card.
Rgba Disc(int x, int y, int h, float centreX)
{
    const float dx = (float(x) + 0.5f) / float(h) - centreX, dy = (float(y) + 0.5f) / float(h) - 0.5f;
    const float a = std::sqrt(dx * dx + dy * dy) < 0.3f ? 1.f : 0.f;
    const Rgba c = TestCard(x, y);
    return Rgba{c.r * a, c.g * a, c.b * a, a};
}

// Before each process call: the host framebuffer filled with a colour the plug-in never draws, then the host's
// viewport, which may have an offset.
class ViewportHooks : public vexa::host::PluginCallHooks {
public:
    GLint viewport[4] = {0, 0, 0, 0};
    void Before(Call call) override
    {
        if (call != Call::Process) return;
        glClearColor(0.25f, 0.5f, 0.75f, 0.875f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    void After(Call) override {}
};

// One host session in the shared context: a plug-in file, a float host framebuffer (every bit is compared) and
// an input whose texture may be larger than its picture.
struct Host {
    vexa::host::HostSession session;
    ViewportHooks hooks;

    bool Open(const char* plugin)
    {
        std::string error;
        session.UseCurrentContext();
        if (!session.Open(plugin, false, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        session.SetHooks(&hooks);
        return true;
    }
    // A new instance with a target of targetW x targetH, the picture w x h in a hardwareW x hardwareH texture,
    // and the host viewport (x, y, w, h).
    bool Start(int targetW, int targetH, int x, int y, int w, int h, int hardwareW, int hardwareH)
    {
        std::string error;
        vexa::host::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.hardwareWidth = hardwareW;
        desc.hardwareHeight = hardwareH;
        desc.outside = Rgba{1.f, 0.f, 1.f, 1.f};
        if (!session.CreateTarget(targetW, targetH, &error, GL_RGBA32F) ||
            !session.CreateInput(desc, nullptr, &error) ||
            !session.Instantiate(ffgl::FFGLViewportStruct{GLuint(x), GLuint(y), GLuint(w), GLuint(h)}, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        const GLint viewport[4] = {x, y, w, h};
        std::memcpy(hooks.viewport, viewport, sizeof(viewport));
        return true;
    }
    bool Frame(const std::vector<float>& picture, double t, float barPhase)
    {
        session.Input().Upload(picture.data());
        vexa::host::FrameCall call;
        call.hostSeconds = t;
        call.beat = vexa::host::BeatInfo{120.f, barPhase};
        return session.Frame(call) == ffgl::FF_SUCCESS;
    }
    void Stop()
    {
        session.Deinstantiate();
        session.ReleaseSurfaces();
    }
};

// The picture drawn at the host viewport's offset (ox, oy) against the w x h picture drawn at the origin; texels
// that differ by more than `tolerance` (0: in any bit) count, the first three are named.
FrameDiff AtOffset(const Pixels& whole, const Pixels& offset, int ox, int oy, int w, int h, float tolerance = 0.f)
{
    FrameCompare how;
    how.tolerance = tolerance;
    how.area = CompareArea{0, 0, w, h, ox, oy};
    how.listed = 3;
    return DiffFrames(whole, offset, how);
}

class GlassPaths : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(MakeSharedContextCurrent());
    }
    void TearDown() override
    {
        if (MakeSharedContextCurrent()) {
            for (Host* host : {&a_, &b_}) host->session.Close();
        }
        GlTest::TearDown();
    }
    Host a_, b_;
};

struct OffsetCase {
    const char* name;
    std::vector<std::pair<uint32_t, float>> params;  // on top of the defaults, Manual mode at 0.6
    bool moving = false;                             // the disc moves: the spring and the debris follow it
    // Drawn through a target of the plug-in's own (reduced render, debris scene): bit for bit. Drawn straight
    // into the host framebuffer, the rasteriser interpolates the quad's coordinates from other window positions,
    // which moves them by a rounding step; a pixel on a crack may then fall on the other shard.
    bool offscreen = false;
};

// The same clip at viewport (0, 0) of a target its size and at an offset inside a larger target: the viewport's
// pixels equal (bit for bit where the plug-in draws through a target of its own), and nothing outside it
// changes. Every pass that places pixels by the viewport (the
// main pass, the blit of a reduced render, the debris tiles and their composite) has to take its origin.
TEST_F(GlassPaths, HostViewportOffsetReachesEveryPass)
{
    const int w = 61, h = 35, ox = 7, oy = 5;
    const OffsetCase cases[] = {
        {"mid-shatter", {}},
        {"Render_Scale 50%", {{kRenderScale, Value(RenderScaleOption::k50)}}, false, true},
        {"moving subject, Inertia 2", {{kScope, Value(ScopeOption::kPerson)}, {kInertia, 2.f}}, true},
        {"debris Solid, Debris 1",
         {{kScope, Value(ScopeOption::kPerson)}, {kMaterial, Value(MaterialOption::kSolid)}, {kDebris, 1.f}},
         true,
         true},
    };
    ASSERT_TRUE(a_.Open(VEXA_PLUGIN_PATH));
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(a_.Start(w, h, 0, 0, w, h, w, h));
        Pixels whole, offset;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                a_.Stop();
                ASSERT_TRUE(a_.Start(w + ox + 4, h + oy + 3, ox, oy, w, h, w, h));
            }
            for (const auto& [param, value] : c.params) ASSERT_TRUE(a_.session.SetValue(param, value));
            ASSERT_TRUE(a_.session.SetValue(kMode, Value(ModeOption::kManual)));
            ASSERT_TRUE(a_.session.SetValue(kProgress, 0.6f));
            const int frames = c.moving ? 8 : 1;
            for (int i = 0; i < frames; ++i) {
                const float centre = 0.3f + 0.1f * float(i);
                const std::vector<float> picture = vexa::host::MakeRgba(
                    w, h, [&](int x, int y) { return c.moving ? Disc(x, y, h, centre) : TestCard(x, y); });
                ASSERT_TRUE(a_.Frame(picture, 10.0 + i / 30.0, 0.f));
            }
            (pass == 0 ? whole : offset) = a_.session.Target().ReadPixels();
        }
        if (c.offscreen) {
            const FrameDiff d = AtOffset(whole, offset, ox, oy, w, h);
            EXPECT_TRUE(d.Same()) << d.Describe();
        } else {
            // A picture moved by even one pixel differs nearly everywhere on the test card.
            const FrameDiff d = AtOffset(whole, offset, ox, oy, w, h, 1.f / 255.f);
            EXPECT_FALSE(d.sizesDiffer);
            EXPECT_LE(d.texels, w * h / 50) << d.Describe();
        }
        int touched = 0;
        for (int y = 0; y < offset.height; ++y)
            for (int x = 0; x < offset.width; ++x) {
                if (x >= ox && x < ox + w && y >= oy && y < oy + h) continue;
                const Rgba& p = offset.At(x, y);
                touched += (p.r != 0.25f || p.g != 0.5f || p.b != 0.75f || p.a != 0.875f) ? 1 : 0;
            }
        EXPECT_EQ(touched, 0) << "pixels outside the host viewport changed";
        a_.Stop();
    }
}

// Randomised clips through both builds: every parameter drawn from its whole range (options from their
// elements), odd frame sizes, host viewports with an offset, input textures larger than their picture, a
// subject that moves, several frames per clip at uneven steps. A fixed seed: the same clips on every run.
TEST_F(GlassPaths, RandomClipsEqualTheFullLoopsBitForBit)
{
    ASSERT_TRUE(a_.Open(VEXA_PLUGIN_PATH));
    ASSERT_TRUE(b_.Open(VEXA_FULL_LOOPS_PLUGIN_PATH));
    const std::vector<vexa::host::ParamInfo>& params = a_.session.Params().Params();
    ASSERT_EQ(params.size(), size_t(kGlassParamCount));
    Sequence r(22);
    constexpr int kClips = 10;
    int compared = 0;
    for (int clip = 0; clip < kClips; ++clip) {
        const int w = 2 * r.Int(8, 48) + 1, h = 2 * r.Int(6, 30) + 1;
        const bool offset = r.Next() < 0.5f, larger = r.Next() < 0.5f;
        const int ox = offset ? r.Int(1, 9) : 0, oy = offset ? r.Int(1, 9) : 0;
        const int hw = larger ? w + r.Int(1, 20) : w, hh = larger ? h + r.Int(1, 20) : h;
        SCOPED_TRACE(testing::Message() << "clip " << clip << ": " << w << "x" << h << " at " << ox << "," << oy
                                        << ", texture " << hw << "x" << hh);
        std::vector<float> values;
        for (const vexa::host::ParamInfo& p : params) {
            const bool option = !p.elementValues.empty();
            values.push_back(option ? float(r.Int(0, int(p.elementValues.size()) - 1)) : r.In(p.min, p.max));
        }
        std::string settings;
        for (size_t i = 0; i < params.size(); ++i) settings += params[i].name + "=" + std::to_string(values[i]) + " ";
        SCOPED_TRACE(settings);
        for (Host* host : {&a_, &b_}) {
            ASSERT_TRUE(host->Start(w + ox + 2, h + oy + 2, ox, oy, w, h, hw, hh));
            for (size_t i = 0; i < params.size(); ++i) ASSERT_TRUE(host->session.SetValue(uint32_t(i), values[i]));
        }
        double t = r.In(0.f, 30.f);
        const int frames = r.Int(2, 4);
        for (int i = 0; i < frames; ++i) {
            const float centre = 0.2f + 0.15f * float(i);
            const std::vector<float> picture =
                vexa::host::MakeRgba(w, h, [&](int x, int y) { return Disc(x, y, h, centre); });
            const float barPhase = r.Next();
            const bool okA = a_.Frame(picture, t, barPhase), okB = b_.Frame(picture, t, barPhase);
            ASSERT_EQ(okA, okB);
            EXPECT_TRUE(SameFrame(a_.session.Target().ReadPixels(), b_.session.Target().ReadPixels())) << "frame " << i;
            compared += okA ? 1 : 0;
            t += r.In(0.005f, 0.2f);
        }
        for (Host* host : {&a_, &b_}) host->Stop();
    }
    EXPECT_GT(compared, kClips);  // most frames draw: the comparison is not of frames that failed alike
}

}  // namespace
