// The analysis-pass test fixture: its textures and targets, and the host state every pass must keep.
#include "analysis_fixture.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "host/lib/GlStateGuard.h"
#include "host/lib/HostGl.h"

namespace analysis_test {

namespace {
// The host's viewport (x, y, width, height), placed off the origin of the 8x8 host target.
const GLint kHostViewport[4] = {3, 2, 17, 11};
}

void AnalysisGl::SetUp()
{
    QuadTest::SetUp();  // a missing context or quad is a broken set-up, never a skip
    // A fatal failure returns early so that no host target is created without a working context.
    if (HasFatalFailure()) return;
    // This 8x8 target's framebuffer is the non-zero framebuffer that BindHostState binds.
    ASSERT_TRUE(host_.Create(8, 8, GL_RGBA8));
}

void AnalysisGl::TearDown()
{
    // Cleanup needs a current context, so without one it is skipped.
    if (!vexa::test::SharedContext().Created()) return;
    // Unbinds before releasing so that no target is deleted while it is bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (auto& t : targets_) t->Release();
    targets_.clear();
    if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
    textures_.clear();
    host_.Release();
    // Any GL error left by the test or by this cleanup fails the test.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

GLuint AnalysisGl::Upload(const Pixels& img, GLenum format)
{
    // The hardware size equals the image's, so no texel is padding.
    return UploadPadded(img, img.width, img.height, Rgba{}, format);
}

GLuint AnalysisGl::UploadPadded(const Pixels& picture, int hwW, int hwH, Rgba outside, GLenum format)
{
    // Copies the picture from row 0, the GL bottom row. Example: 64x36 in 80x48 leaves the right
    // 16 columns and the top 12 rows as `outside`.
    Pixels full(hwW, hwH, outside);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) full.At(x, y) = picture.At(x, y);
    const GLuint tex = vexa::test::MakeTexture(full, format);
    // Recorded so TearDown deletes it.
    textures_.push_back(tex);
    return tex;
}

fx::RenderTarget& AnalysisGl::Target(int w, int h, GLenum format)
{
    // Held through unique_ptr so the returned reference stays valid as the vector grows.
    targets_.push_back(std::make_unique<fx::RenderTarget>());
    EXPECT_TRUE(targets_.back()->Create(w, h, format));
    return *targets_.back();
}

void AnalysisGl::Fill(const fx::RenderTarget& target, const Pixels& img)
{
    ASSERT_EQ(target.Width(), img.width);
    ASSERT_EQ(target.Height(), img.height);
    glBindTexture(GL_TEXTURE_2D, target.Texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.width, img.height, GL_RGBA, GL_FLOAT, img.px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

Pixels AnalysisGl::Read(const fx::RenderTarget& target)
{
    Pixels img(target.Width(), target.Height());
    GLint prevRead = 0;
    // Reading back restores the previous read binding, so the host state stays as it was.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Framebuffer());
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_FLOAT, img.px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prevRead));
    return img;
}

void AnalysisGl::BindHostState()
{
    vexa::host::SetNonDefaultHostState(host_.Framebuffer(),
                                       ffgl::FFGLViewportStruct{GLuint(kHostViewport[0]), GLuint(kHostViewport[1]),
                                                                GLuint(kHostViewport[2]), GLuint(kHostViewport[3])});
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    // Errors from the test's own set-up are reported here, before the snapshot is taken.
    EXPECT_EQ(vexa::host::TakeGlErrors(), "") << "the test's own GL work";
    hostState_ = vexa::host::Capture();
}

// Everything the library's guard records is as the host left it, but the viewport, which is the caller's to
// restore after a group of passes; and no GL error.
void AnalysisGl::ExpectHostStateKept()
{
    vexa::host::GlStateSnapshot now = vexa::host::Capture();
    // Copies the recorded viewport into the new snapshot so that Diff never reports it.
    std::copy(std::begin(hostState_.viewport), std::end(hostState_.viewport), std::begin(now.viewport));
    EXPECT_EQ(vexa::host::Diff(hostState_, now), "");
    EXPECT_EQ(vexa::host::TakeGlErrors(), "");
}

}  // namespace analysis_test
