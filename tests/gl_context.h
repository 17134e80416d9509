// gl_context.h: the one headless GL context of a test process, the fixture base of every suite that draws, and
// the textures tests make from pictures.
// The context is made on first use and lives to the end of the process; a context that cannot be made is a
// broken set-up (the test command installs Mesa), so every test that asks for it fails, loudly, never skips.
// Suites that are about contexts themselves (several of them, or none current) make their own on top.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "ffgl/GL.h"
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

// A 2D texture holding `picture` (row 0 at the bottom) in `format`, with `filter` and `wrap` and no mipmaps. The
// caller's texture binding is kept; the caller deletes the texture. 0 on failure.
GLuint MakeTexture(const vexa::host::Pixels& picture, GLenum format = GL_RGBA32F, GLenum filter = GL_LINEAR,
                   GLenum wrap = GL_CLAMP_TO_EDGE);
// Replaces the level-0 texels of `texture` (the picture's size) with `picture`, keeping the caller's binding.
void Upload(GLuint texture, const vexa::host::Pixels& picture);

}  // namespace vexa::test
