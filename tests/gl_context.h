// gl_context.h: the one headless GL context of a test process, the fixture bases of the suites that draw (the
// context alone, or with the kit's full-screen quad), and the textures tests make from pictures.
// The context is made on first use and lives to the end of the process; a context that cannot be made is a
// broken set-up (the test command installs Mesa), so every test that asks for it fails, loudly, never skips.
// Suites that are about contexts themselves (several of them, or none current) make their own on top.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "ffgl/GL.h"
#include "ffgl/Quad.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/HostGl.h"

namespace vexa::test {

// The process's context, made on the first call. `error` (may be null) says why when Created() is false.
vexa::host::HeadlessGl& SharedContext(std::string* error = nullptr);

// Makes the shared context current; false with the reason in `error` when there is none.
bool MakeSharedContextCurrent(std::string* error = nullptr);

// The fixture base of the GL suites: the shared context is current in every test.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(MakeSharedContextCurrent(&error)) << "no headless GL context: " << error;
    }
};

// The fixture base of the suites that draw full-screen passes: the shared context, and the kit's quad, made once
// per suite and released at its end (while the shared context is current: the quad does no GL work when it is
// destroyed). A quad that cannot be made fails every test of the suite.
class QuadTest : public GlTest {
protected:
    static void SetUpTestSuite()
    {
        quadError_.clear();
        if (!MakeSharedContextCurrent(&quadError_)) return;
        quad_ = new ffglex::FFGLScreenQuad();
        if (!quad_->Initialise()) quadError_ = "the full-screen quad could not be made";
    }
    static void TearDownTestSuite()
    {
        if (quad_ && MakeSharedContextCurrent()) quad_->Release();
        delete quad_;
        quad_ = nullptr;
    }
    void SetUp() override
    {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(quad_ && quadError_.empty()) << quadError_;
    }

    static ffglex::FFGLScreenQuad& Quad() { return *quad_; }

private:
    static inline ffglex::FFGLScreenQuad* quad_ = nullptr;
    static inline std::string quadError_;
};

// A 2D texture holding `picture` (row 0 at the bottom) in `format`, with `filter` and `wrap` and no mipmaps. The
// caller's texture binding is kept; the caller deletes the texture. 0 on failure.
GLuint MakeTexture(const vexa::host::Pixels& picture, GLenum format = GL_RGBA32F, GLenum filter = GL_LINEAR,
                   GLenum wrap = GL_CLAMP_TO_EDGE);
// Replaces the level-0 texels of `texture` (the picture's size) with `picture`, keeping the caller's binding.
void Upload(GLuint texture, const vexa::host::Pixels& picture);

}  // namespace vexa::test
