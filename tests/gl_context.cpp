// gl_context.cpp: the shared context, made once.
#include "tests/gl_context.h"

namespace vexa::test {

vexa::host::HeadlessGl& SharedContext(std::string* error)
{
    static std::string failure;
    // Creation runs once, inside the static initialiser, even when it fails; every later call gets
    // the same object and the same reason.
    static vexa::host::HeadlessGl* const context = [] {
        auto* gl = new vexa::host::HeadlessGl();  // never destroyed: the driver outlives the tests
        // A failure that gives no reason is still recorded, so `failure` is not empty when Create
        // returned false.
        if (!gl->Create(&failure)) failure = failure.empty() ? "unknown failure" : failure;
        return gl;
    }();
    // `error` receives the stored reason on every call.
    if (error) *error = failure;
    return *context;
}

bool MakeSharedContextCurrent(std::string* error)
{
    vexa::host::HeadlessGl& gl = SharedContext(error);
    // When there is no context, `error` already holds the reason set by SharedContext.
    if (!gl.Created()) return false;
    if (gl.MakeCurrent()) return true;
    if (error) *error = "the shared context cannot be made current";
    return false;
}

GLuint MakeTexture(const vexa::host::Pixels& picture, GLenum format, GLenum filter, GLenum wrap)
{
    GLint previous = 0;
    // The caller's 2D binding is saved here and rebound at the end.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The picture goes up as RGBA floats; GL converts them to `format`.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), picture.width, picture.height, 0, GL_RGBA, GL_FLOAT,
                 picture.Floats());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
    // Level 0 alone makes the texture complete, even when a mipmap filter is passed.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return texture;
}

void Upload(GLuint texture, const vexa::host::Pixels& picture)
{
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Writes from (0, 0) over the picture's size, which must fit within level 0.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_FLOAT, picture.Floats());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

}  // namespace vexa::test
