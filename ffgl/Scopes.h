// Scopes.h: binding scopes that restore GL state when they close, also on an early return.
#pragma once
#include "ffgl/GL.h"

namespace ffglex {

class NonCopyable {
protected:
    NonCopyable() = default;
    ~NonCopyable() = default;

public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

// Binds a framebuffer to GL_FRAMEBUFFER; gives back the draw and read framebuffers that were bound
// before (the host's, usually not 0).
class ScopedFramebuffer : NonCopyable {
public:
    explicit ScopedFramebuffer(GLuint fbo)
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    }
    ~ScopedFramebuffer()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(prevDraw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prevRead_));
    }

private:
    GLint prevDraw_ = 0, prevRead_ = 0;
};

// Binds a framebuffer to GL_READ_FRAMEBUFFER only (the source of a blit); gives back the one bound before.
class ScopedReadFramebuffer : NonCopyable {
public:
    explicit ScopedReadFramebuffer(GLuint fbo)
    {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    }
    ~ScopedReadFramebuffer() { glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prevRead_)); }

private:
    GLint prevRead_ = 0;
};

// glUseProgram(program); program 0 on exit.
class ScopedShaderBinding : NonCopyable {
public:
    explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
    ~ScopedShaderBinding() { glUseProgram(0); }
};

// Makes a texture unit active; unit 0 active on exit.
class ScopedActiveTextureUnit : NonCopyable {
public:
    explicit ScopedActiveTextureUnit(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
    ~ScopedActiveTextureUnit() { glActiveTexture(GL_TEXTURE0); }
};

// Binds a texture to a target on the active unit; binds 0 to that target, on whatever unit is active then, on exit.
class ScopedTextureBinding : NonCopyable {
public:
    ScopedTextureBinding(GLenum target, GLuint texture) : target_(target) { glBindTexture(target, texture); }
    ~ScopedTextureBinding() { glBindTexture(target_, 0); }

private:
    GLenum target_;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture) {}
};

// Binds a texture to GL_TEXTURE_2D on a unit and leaves that unit active; on exit binds 0 there and makes
// unit 0 active again. The pass-input idiom: one object per sampler.
class ScopedUnitTexture : NonCopyable {
public:
    ScopedUnitTexture(GLuint unit, GLuint texture) : unit_(unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    ~ScopedUnitTexture()
    {
        glActiveTexture(GL_TEXTURE0 + unit_);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }

private:
    GLuint unit_;
};

class ScopedVAOBinding : NonCopyable {
public:
    explicit ScopedVAOBinding(GLuint vao) { glBindVertexArray(vao); }
    ~ScopedVAOBinding() { glBindVertexArray(0); }
};

class ScopedVBOBinding : NonCopyable {
public:
    explicit ScopedVBOBinding(GLuint vbo) { glBindBuffer(GL_ARRAY_BUFFER, vbo); }
    ~ScopedVBOBinding() { glBindBuffer(GL_ARRAY_BUFFER, 0); }
};

// Saves the four viewport integers; puts them back on exit.
class ScopedViewport : NonCopyable {
public:
    ScopedViewport() { glGetIntegerv(GL_VIEWPORT, vp_); }
    ~ScopedViewport() { glViewport(vp_[0], vp_[1], vp_[2], vp_[3]); }
    const GLint* Saved() const { return vp_; }

private:
    GLint vp_[4] = {0, 0, 0, 0};
};

}  // namespace ffglex
