// Quad.h: the full-screen quad every pass draws: six vertices, two triangles over clip space.
// Vertex layout (20 bytes): texture coordinate (2 floats), then position (3 floats).
// Attribute 0 = position (vPosition), attribute 1 = texture coordinate (vUV, v = 0 at the bottom).
#pragma once
#include "ffgl/GL.h"

namespace ffglex {

class FFGLScreenQuad {
public:
    ~FFGLScreenQuad();
    bool Initialise();  // context current; false leaves nothing allocated
    void Draw() const;  // glDrawArrays(GL_TRIANGLES, 0, 6) with its own VAO bound, VAO 0 afterwards
    void Release();     // context current; safe to call twice
    bool IsReady() const { return vao_ != 0; }

private:
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
};

}  // namespace ffglex
