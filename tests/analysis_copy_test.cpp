// The two copy passes: the blit into the caller's framebuffer and viewport, and the echo capture of the
// picture's valid area stretched over a slot.
#include <gtest/gtest.h>

#include "analysis_fixture.h"
#include "fx/analysis/AnalysisPasses.h"

namespace analysis_test {
namespace {

struct EchoCase {
    int picW, picH, hwW, hwH, slotW, slotH;
};

TEST_F(AnalysisGl, EchoCopyStretchesValidAreaOverSlot)
{
    const EchoCase cases[] = {{64, 36, 80, 48, 32, 18}, {64, 36, 64, 36, 64, 36}, {50, 30, 64, 32, 37, 23}};
    fx::EchoCopyPass pass;
    ASSERT_TRUE(pass.Create());
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picW << "x" << c.picH << " in " << c.hwW << "x" << c.hwH << " -> "
                                        << c.slotW << "x" << c.slotH);
        const Pixels picture = Pixels(c.picW, c.picH, [](int x, int y) {
            const float a = Hash01(x, y, 101);
            return Rgba{a * Hash01(x, y, 102), a * Hash01(x, y, 103), a * Hash01(x, y, 104), a};
        });
        // The spare area is opaque white: a copy that reads past the picture shows it.
        Pixels full(c.hwW, c.hwH, Rgba{1, 1, 1, 1});
        for (int y = 0; y < c.picH; ++y)
            for (int x = 0; x < c.picW; ++x) full.At(x, y) = picture.At(x, y);
        GLuint input = UploadPadded(picture, c.hwW, c.hwH, Rgba{1, 1, 1, 1});
        fx::RenderTarget& slot = Target(c.slotW, c.slotH, GL_RGBA32F);
        const float maxU = float(c.picW) / c.hwW, maxV = float(c.picH) / c.hwH;
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), slot, input, maxU, maxV));
        ExpectHostStateKept();
        const Pixels want = Pixels(c.slotW, c.slotH, [&](int x, int y) {
            return full.Sample(CentreU(x, c.slotW) * maxU, CentreU(y, c.slotH) * maxV);
        });
        FrameDiff d = DiffFrames(Read(slot), want);
        EXPECT_LE(d.largest, 1e-5f) << d.Describe();
    }
    pass.Release();
}

// The blit draws into whatever framebuffer and viewport the caller set and keeps both.
TEST_F(AnalysisGl, BlitCopiesIntoCallersViewport)
{
    const Pixels picture = Pixels(16, 8, [](int x, int y) { return Rgba{x / 16.0f, y / 8.0f, 0.5f, 1}; });
    GLuint source = Upload(picture);
    fx::RenderTarget& out = Target(40, 20, GL_RGBA32F);
    Fill(out, Pixels(40, 20, Rgba{0, 0, 0, 0}));
    fx::BlitPass pass;
    ASSERT_TRUE(pass.Create());
    glBindFramebuffer(GL_FRAMEBUFFER, out.Framebuffer());
    glViewport(8, 4, 16, 8);  // the picture lands 1:1 in this window
    ASSERT_TRUE(pass.Draw(Quad(), source));
    GLint draw = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(draw, GLint(out.Framebuffer()));
    EXPECT_EQ(viewport[0], 8);
    EXPECT_EQ(viewport[2], 16);
    BindHostState();
    const Pixels want = Pixels(40, 20, [&](int x, int y) {
        const bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
        return inside ? picture.At(x - 8, y - 4) : Rgba{0, 0, 0, 0};
    });
    FrameDiff d = DiffFrames(Read(out), want);
    EXPECT_LE(d.largest, 1e-6f) << d.Describe();
    pass.Release();
    ExpectHostStateKept();
}

}  // namespace
}  // namespace analysis_test
