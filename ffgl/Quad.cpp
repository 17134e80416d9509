// The full-screen quad: two triangles, uploaded once.
#include "ffgl/Quad.h"

#include <cassert>

#include "ffgl/Scopes.h"

namespace ffglex {
namespace {
// u, v, x, y, z per vertex: (0,0) at clip (-1,-1), (1,1) at clip (1,1).
const float kQuad[6][5] = {
    {0.f, 0.f, -1.f, -1.f, 0.f}, {1.f, 0.f, 1.f, -1.f, 0.f}, {1.f, 1.f, 1.f, 1.f, 0.f},
    {0.f, 0.f, -1.f, -1.f, 0.f}, {1.f, 1.f, 1.f, 1.f, 0.f},  {0.f, 1.f, -1.f, 1.f, 0.f},
};
}  // namespace

FFGLScreenQuad::~FFGLScreenQuad()
{
    // The destructor cannot count on a current context, so it only checks that Release already
    // freed the GL objects.
    assert(vao_ == 0 && vbo_ == 0 && "Release() belongs in the GL clean-up");
}

bool FFGLScreenQuad::Initialise()
{
    // Releasing first lets Initialise be called again without leaking the previous VAO and buffer.
    Release();
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    if (vao_ == 0 || vbo_ == 0) {
        Release();
        return false;
    }
    ScopedVAOBinding vao(vao_);
    ScopedVBOBinding vbo(vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Stride 20 is five floats per vertex; the position starts 8 bytes in, after the two
    // texture-coordinate floats. The VAO records both pointers while the buffer is bound, so
    // unbinding it afterwards keeps them.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
    return true;
}

void FFGLScreenQuad::Draw() const
{
    // Drawing before Initialise or after Release does nothing.
    if (vao_ == 0) return;
    ScopedVAOBinding vao(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void FFGLScreenQuad::Release()
{
    if (vbo_ != 0) glDeleteBuffers(1, &vbo_);
    if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
    // Zeroing the names makes IsReady false and a second Release a no-op.
    vbo_ = 0;
    vao_ = 0;
}

}  // namespace ffglex
