// RenderTarget.h: offscreen surfaces. One colour texture (GL_LINEAR, clamp to edge, no mipmaps) attached
// to its own framebuffer; ping-pong pairs with a warm-up counter; the process-wide pool of shared targets.
// Objects that own GL names never call GL from a destructor: Release() belongs in the GL clean-up.
#pragma once
#include "ffgl/FFGLTypes.h"
#include "ffgl/GL.h"

namespace fx {

class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Refuses (false, nothing changed) when already present. On false nothing is left allocated.
    bool Create(int width, int height, GLenum internalFormat);
    // Deletes whatever names exist and zeroes the size. Safe on an empty target.
    void Release();
    // Releases whatever the target held and creates it anew. On false nothing is left allocated.
    bool Recreate(int width, int height, GLenum internalFormat);
    // Makes the target present at width x height in internalFormat: one that already is keeps its names and
    // its contents, any other is made anew. On false nothing is left allocated.
    bool Ensure(int width, int height, GLenum internalFormat);
    bool Matches(int width, int height, GLenum internalFormat) const
    {
        return Present() && width_ == width && height_ == height && format_ == internalFormat;
    }

    bool Present() const { return fbo_ != 0; }
    GLuint Framebuffer() const { return fbo_; }
    GLuint Texture() const { return texture_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    GLenum Format() const { return format_; }
    // Host texture record shape: (width, height, width, height, texture).
    ffgl::FFGLTextureStruct Descriptor() const;

private:
    int width_ = 0, height_ = 0;
    GLenum format_ = 0;
    GLuint fbo_ = 0;
    GLuint texture_ = 0;
};

// Two targets and the index of the current half. A pass reads [index] and writes [index ^ 1], then flips.
struct PingPong {
    RenderTarget half[2];
    int index = 0;

    bool Present() const { return half[0].Present() && half[1].Present(); }
    RenderTarget& Current() { return half[index]; }
    const RenderTarget& Current() const { return half[index]; }
    RenderTarget& Next() { return half[index ^ 1]; }
    void Flip() { index ^= 1; }
    void Release()
    {
        half[0].Release();
        half[1].Release();
    }
    // Releases and creates both halves; on failure both are released.
    bool Recreate(int w, int h, GLenum format);
    // Keeps a pair already present at w x h in `format` as it is, else recreates it; on failure both are released.
    bool Ensure(int w, int h, GLenum format)
    {
        return (half[0].Matches(w, h, format) && half[1].Matches(w, h, format)) || Recreate(w, h, format);
    }
};

// Warm-up counter: "warm" is 1.0 only when the counter is below 1; each run steps it towards 0.
struct WarmUp {
    int counter = 2;
    void Restart() { counter = 2; }
    float Warm() const { return counter < 1 ? 1.0f : 0.0f; }
    void Step()
    {
        if (counter > 0) --counter;
    }
};

// Clears the bound framebuffer to transparent black; the host's clear colour is left as it was.
void ClearBoundToTransparent();
// Clears a target to transparent black, keeping the caller's framebuffer bindings. The caller restores
// the viewport.
void ClearTarget(const RenderTarget& target);

// ---------------------------------------------------------------- shared transient targets
struct SharedTargetEntry;

// Refers to one pooled GL_RGBA8 target of the current GL context; empty while it refers to none.
class SharedTargetHolder {
public:
    SharedTargetHolder() = default;
    SharedTargetHolder(const SharedTargetHolder&) = delete;
    SharedTargetHolder& operator=(const SharedTargetHolder&) = delete;
    bool Empty() const { return entry_ == nullptr; }
    const RenderTarget* Target() const;

private:
    friend bool AcquireSharedTarget(SharedTargetHolder&, int, int);
    friend void ReleaseSharedTarget(SharedTargetHolder&);
    SharedTargetEntry* entry_ = nullptr;
};

// Makes the holder refer to a present GL_RGBA8 target of exactly w x h in the current context.
bool AcquireSharedTarget(SharedTargetHolder& holder, int w, int h);
// Empties the holder and drops one reference; the last reference frees the target.
void ReleaseSharedTarget(SharedTargetHolder& holder);
// Number of live pool entries (for tests).
int SharedTargetPoolSize();

}  // namespace fx
