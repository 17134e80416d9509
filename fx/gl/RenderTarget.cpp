// Render targets, ping-pong pairs and the shared target pool.
#include "fx/gl/RenderTarget.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ffgl/Scopes.h"
#include "platform/Platform.h"

namespace fx {

// A present target is refused rather than overwritten, since new names written over fbo_ and
// texture_ would lose the old ones without deleting them.
bool RenderTarget::Create(int width, int height, GLenum internalFormat)
{
    if (fbo_ != 0) return false;
    if (width <= 0 || height <= 0) return false;
    // Size and format are stored before any GL call; every failure path below goes through
    // Release, which zeroes the size again.
    width_ = width;
    height_ = height;
    format_ = internalFormat;

    glGenFramebuffers(1, &fbo_);
    // A zero name means no framebuffer was made; Release resets the size stored above.
    if (fbo_ == 0) {
        Release();
        return false;
    }
    glGenTextures(1, &texture_);
    {
        // Keep whatever the caller had on the active unit.
        GLint prevTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTexture);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // GL_RGBA8 storage is described as unsigned bytes and any other format as floats; the data
        // pointer is null, so only storage is allocated and the contents start undefined.
        const GLenum type = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, GLuint(prevTexture));
    }
    if (texture_ == 0) {
        Release();
        return false;
    }
    GLenum status = 0;
    {
        // The attachment and the completeness check run with fbo_ bound only inside this block.
        ffglex::ScopedFramebuffer scope(fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    // An incomplete framebuffer releases both names, so a false result leaves nothing allocated.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Release();
        return false;
    }
    return true;
}

void RenderTarget::Release()
{
    width_ = 0;
    height_ = 0;
    if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    fbo_ = 0;
    texture_ = 0;
}

bool RenderTarget::Recreate(int width, int height, GLenum internalFormat)
{
    // Release comes first because Create refuses a target that is already present.
    Release();
    return Create(width, height, internalFormat);
}

bool RenderTarget::Ensure(int width, int height, GLenum internalFormat)
{
    // A matching target returns true without any GL call, so its contents survive; only a mismatch
    // deletes and recreates.
    return Matches(width, height, internalFormat) || Recreate(width, height, internalFormat);
}

ffgl::FFGLTextureStruct RenderTarget::Descriptor() const
{
    return ffgl::FFGLTextureStruct{uint32_t(width_), uint32_t(height_), uint32_t(width_), uint32_t(height_), texture_};
}

bool PingPong::Recreate(int w, int h, GLenum format)
{
    Release();
    // Both halves are released first because Create refuses a present half; if the second Create
    // fails, the first is released too, so the pair is never left half made.
    if (!half[0].Create(w, h, format) || !half[1].Create(w, h, format)) {
        Release();
        return false;
    }
    return true;
}

void ClearBoundToTransparent()
{
    // The previous clear colour is read back and restored afterwards, so the host's value survives
    // the clear.
    GLfloat previous[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

void ClearTarget(const RenderTarget& target)
{
    if (!target.Present()) return;
    ffglex::ScopedFramebuffer scope(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ClearBoundToTransparent();
}

// ---------------------------------------------------------------- shared pool
struct SharedTargetEntry {
    // context is the GL context current at creation; refs counts holders, starting at 1 for the
    // holder that created the entry.
    void* context = nullptr;
    int width = 0, height = 0;
    GLenum format = GL_RGBA8;
    int refs = 1;
    RenderTarget target;
};

namespace {
// Entries are freed by their last release, inside a GL call of the plug-in. The list is a plain static, so
// unloading the library frees it; a heap list would leak on every load.
std::vector<SharedTargetEntry*>& Pool()
{
    static std::vector<SharedTargetEntry*> pool;
    return pool;
}

// Entries are shared only within one context, at exactly w x h, in GL_RGBA8, and while their
// target is present.
bool Matches(const SharedTargetEntry* e, void* context, int w, int h)
{
    return e->context == context && e->width == w && e->height == h && e->format == GL_RGBA8 && e->target.Present();
}
}  // namespace

const RenderTarget* SharedTargetHolder::Target() const
{
    return entry_ ? &entry_->target : nullptr;
}

bool AcquireSharedTarget(SharedTargetHolder& holder, int w, int h)
{
    void* context = platform::CurrentGlContext();
    // A holder already on a matching entry keeps it without touching the count.
    if (holder.entry_ && Matches(holder.entry_, context, w, h)) return true;
    // The old reference is dropped before the search, so a holder that was the only user of, say,
    // a 640x360 entry frees it before looking for 1280x720.
    ReleaseSharedTarget(holder);
    for (SharedTargetEntry* e : Pool()) {
        if (Matches(e, context, w, h)) {
            ++e->refs;
            holder.entry_ = e;
            return true;
        }
    }
    // The entry stays owned by the unique_ptr until Create succeeds, so a failure frees it and
    // leaves the holder empty; the pool only ever receives entries whose target was created.
    auto entry = std::make_unique<SharedTargetEntry>();
    entry->context = context;
    entry->width = w;
    entry->height = h;
    if (!entry->target.Create(w, h, GL_RGBA8)) {
        entry->target.Release();
        return false;
    }
    holder.entry_ = entry.get();
    Pool().push_back(entry.release());
    return true;
}

void ReleaseSharedTarget(SharedTargetHolder& holder)
{
    SharedTargetEntry* e = holder.entry_;
    if (!e) return;
    holder.entry_ = nullptr;
    // The count before the decrement is compared: with two holders, the first release takes refs
    // from 2 to 1 and keeps the entry, and the second sees 1 and frees it.
    if (e->refs-- <= 1) {
        auto& pool = Pool();
        pool.erase(std::remove(pool.begin(), pool.end(), e), pool.end());
        // The target is released explicitly before delete because RenderTarget's destructor makes
        // no GL call.
        e->target.Release();
        delete e;
    }
}

int SharedTargetPoolSize()
{
    return int(Pool().size());
}

}  // namespace fx
