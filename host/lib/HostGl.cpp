// HostGl.cpp: texture upload, host target, read-back and program linking. Each helper saves the few bindings
// and pixel-store values it changes and puts them back, so a host can compare GL state around a plug-in call
// without its own work showing up.
#include "host/lib/HostGl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vexa::host {
namespace {

// Saves and restores what the upload and read-back paths touch.
class SavedTransferState {
public:
    // Everything is captured before anything is reset, so the destructor hands back exactly what
    // the caller had. Only the GL_TEXTURE_2D binding of the active unit is saved, so helpers under
    // this guard must bind textures on that unit only.
    SavedTransferState()
    {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo_);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment_);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment_);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength_);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength_);
        // Plain tightly packed client memory from here on.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // Also restores the framebuffer bindings, which the helpers change freely without saving them
    // themselves.
    ~SavedTransferState()
    {
        glBindTexture(GL_TEXTURE_2D, GLuint(texture_));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo_));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer_));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpackBuffer_));
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment_);
        glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength_);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength_);
    }
    SavedTransferState(const SavedTransferState&) = delete;
    SavedTransferState& operator=(const SavedTransferState&) = delete;

private:
    GLint texture_ = 0, drawFbo_ = 0, readFbo_ = 0, packBuffer_ = 0, unpackBuffer_ = 0;
    GLint packAlignment_ = 4, unpackAlignment_ = 4, packRowLength_ = 0, unpackRowLength_ = 0;
};

void SetError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

// Any status other than complete, including 0 returned after a GL error, counts as incomplete.
bool FramebufferComplete(GLenum target)
{
    return glCheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
}

// Reads the lower-left corner of the colour attachment of the framebuffer bound for reading.
Pixels ReadBoundFramebuffer(int width, int height)
{
    // Read as floats whatever the attachment's format, so an RGBA8 target comes back in steps of
    // 1/255. glReadBuffer changes the bound framebuffer's own state; ReadPixels sets it back,
    // ReadTexture deletes its framebuffer instead.
    Pixels pixels(width, height);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.Floats());
    return pixels;
}

// A new 2D texture, bound to GL_TEXTURE_2D, sampled as a host samples a layer: linear, clamped to the edge,
// one level.
GLuint NewSampledTexture()
{
    // Leaves the new texture bound on the active unit; callers hold a SavedTransferState that
    // rebinds the previous one. MAX_LEVEL 0 makes the single level complete without mipmaps.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

}  // namespace

Pixels::Pixels(int w, int h, const std::function<Rgba(int x, int y)>& f) : Pixels(w, h)
{
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) At(x, y) = f(x, y);
    }
}

Rgba Pixels::At(int x, int y) const
{
    // Out of range gives all-NaN rather than a clamped pixel, so any == or < comparison with the
    // result is false.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return Rgba{nan, nan, nan, nan};
    }
    return px[size_t(y) * size_t(width) + size_t(x)];
}

const Rgba& Pixels::Clamped(int x, int y) const
{
    // Clamps to the edge like GL_CLAMP_TO_EDGE; needs a non-empty picture.
    x = std::min(std::max(x, 0), width - 1);
    y = std::min(std::max(y, 0), height - 1);
    return px[size_t(y) * size_t(width) + size_t(x)];
}

Rgba Pixels::Sample(float u, float v) const
{
    // Bilinear filtering with texel centres at half-integers, as GL_LINEAR does. With width 4 and
    // u = 0.5, x = 1.5, so pixels 1 and 2 weigh 0.5 each; with u = 0, x = -0.5 and both taps clamp
    // to pixel 0, giving the edge colour unblended.
    const float x = u * float(width) - 0.5f, y = v * float(height) - 0.5f;
    const float x0 = std::floor(x), y0 = std::floor(y);
    const float fx = x - x0, fy = y - y0;
    const int ix = int(x0), iy = int(y0);
    const Rgba bottom = Clamped(ix, iy) * (1 - fx) + Clamped(ix + 1, iy) * fx;
    const Rgba top = Clamped(ix, iy + 1) * (1 - fx) + Clamped(ix + 1, iy + 1) * fx;
    return bottom * (1 - fy) + top * fy;
}

Pixels Pixels::Quantized8() const
{
    Pixels q = *this;
    for (Rgba& c : q.px) {
        // Each channel is clamped to [0, 1] and rounded to the nearest of 256 steps, e.g. 0.5 ->
        // 127.5 -> 128 -> 128/255, about 0.502, which matches what an RGBA8 target reads back.
        for (int k = 0; k < 4; ++k) c[k] = std::round(std::min(std::max(c[k], 0.f), 1.f) * 255.f) / 255.f;
    }
    return q;
}

std::vector<float> MakeRgba(int width, int height, const std::function<Rgba(int x, int y)>& f)
{
    // Four floats per texel, rows from y = 0 upward, the layout glTexImage2D takes with GL_RGBA
    // and GL_FLOAT.
    std::vector<float> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = f(x, y);
            float* texel = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            texel[0] = c.r;
            texel[1] = c.g;
            texel[2] = c.b;
            texel[3] = c.a;
        }
    }
    return rgba;
}

// ---------------------------------------------------------------- Texture2D

bool Texture2D::Create(const TextureDesc& desc, const float* rgba, std::string* error)
{
    if (texture_) {
        SetError(error, "Texture2D::Create: already created");
        return false;
    }
    TextureDesc d = desc;
    // A hardware size of 0 means the picture's own size: width 100 with hardwareWidth 0 gives a
    // 100-wide texture, while hardwareWidth 128 gives a 128-wide one whose last 28 columns keep
    // the outside colour.
    if (d.hardwareWidth == 0) d.hardwareWidth = d.width;
    if (d.hardwareHeight == 0) d.hardwareHeight = d.height;
    if (d.width <= 0 || d.height <= 0 || d.hardwareWidth < d.width || d.hardwareHeight < d.height) {
        SetError(error, "Texture2D::Create: the picture must be non-empty and fit inside the hardware size");
        return false;
    }
    if (d.internalFormat != GL_RGBA8 && d.internalFormat != GL_RGBA16F && d.internalFormat != GL_RGBA32F) {
        SetError(error, "Texture2D::Create: the format must be GL_RGBA8, GL_RGBA16F or GL_RGBA32F");
        return false;
    }

    // Saved before NewSampledTexture binds the new texture, so the caller's GL_TEXTURE_2D binding
    // comes back on return.
    SavedTransferState saved;
    texture_ = NewSampledTexture();

    // The whole hardware area first (the outside colour), then the picture into its lower-left corner.
    const std::vector<float> outside = MakeRgba(d.hardwareWidth, d.hardwareHeight, [&](int, int) { return d.outside; });
    // Uploaded as floats whatever the internal format; GL converts to RGBA8 or half floats as it
    // stores them.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(d.internalFormat), d.hardwareWidth, d.hardwareHeight, 0, GL_RGBA, GL_FLOAT,
                 outside.data());
    desc_ = d;
    // A null picture uploads zeros into the picture area, leaving the outside colour around it.
    if (rgba) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d.width, d.height, GL_RGBA, GL_FLOAT, rgba);
    } else {
        const std::vector<float> clear(size_t(d.width) * size_t(d.height) * 4, 0.0f);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d.width, d.height, GL_RGBA, GL_FLOAT, clear.data());
    }
    // Judge the upload by the level it made rather than by glGetError, which would eat the caller's errors.
    GLint madeWidth = 0, madeHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &madeWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &madeHeight);
    // A new texture whose glTexImage2D was refused keeps level 0 at 0x0, so a size mismatch means
    // failure; Release deletes the texture and resets desc_, leaving the object as it was before
    // Create.
    if (madeWidth != d.hardwareWidth || madeHeight != d.hardwareHeight) {
        Release();
        SetError(error, "Texture2D::Create: the driver refused a " + std::to_string(d.hardwareWidth) + "x" +
                            std::to_string(d.hardwareHeight) + " texture");
        return false;
    }
    return true;
}

void Texture2D::Upload(const float* rgba)
{
    // Does nothing before Create or with null data; `rgba` must hold width * height * 4 floats for
    // the picture size, not the hardware size.
    if (!texture_ || !rgba) return;
    SavedTransferState saved;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, desc_.width, desc_.height, GL_RGBA, GL_FLOAT, rgba);
}

void Texture2D::UploadRgba8(const uint8_t* rgba)
{
    // Like Upload with one byte per channel; rows are tight because the guard sets unpack
    // alignment 4 and row length 0.
    if (!texture_ || !rgba) return;
    SavedTransferState saved;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, desc_.width, desc_.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void Texture2D::Release()
{
    // Also fine on an unmade texture: glDeleteTextures runs only for a real name, and the
    // description returns to its defaults.
    if (texture_) glDeleteTextures(1, &texture_);
    texture_ = 0;
    desc_ = TextureDesc();
}

ffgl::FFGLTextureStruct Texture2D::Descriptor() const
{
    ffgl::FFGLTextureStruct t;
    // Zeroing first leaves every field not set below at 0.
    std::memset(&t, 0, sizeof(t));
    t.Width = uint32_t(desc_.width);
    t.Height = uint32_t(desc_.height);
    t.HardwareWidth = uint32_t(desc_.hardwareWidth);
    t.HardwareHeight = uint32_t(desc_.hardwareHeight);
    t.Handle = texture_;
    return t;
}

// ---------------------------------------------------------------- HostTarget

bool HostTarget::Create(int width, int height, std::string* error, GLenum internalFormat)
{
    if (fbo_) {
        SetError(error, "HostTarget::Create: already created");
        return false;
    }
    if (width <= 0 || height <= 0) {
        SetError(error, "HostTarget::Create: the size must be positive");
        return false;
    }
    SavedTransferState saved;
    texture_ = NewSampledTexture();
    // Storage only, with no data, so the content stays undefined until Clear or a draw writes it.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    // Attached through the draw binding; the guard restores the caller's draw framebuffer on
    // return, so fbo_ is not left bound.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (!FramebufferComplete(GL_DRAW_FRAMEBUFFER)) {
        SetError(error, "HostTarget::Create: the framebuffer is incomplete");
        // Deletes the framebuffer and the texture made above; width_ and height_ stay 0 since they
        // are set only on success.
        Release();
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void HostTarget::Release()
{
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
    fbo_ = 0;
    texture_ = 0;
    width_ = height_ = 0;
}

void HostTarget::Bind() const
{
    // Binds for both draw and read and sets the viewport to the whole target; nothing is saved, so
    // the caller's previous bindings stay changed.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
}

void HostTarget::Clear(const Rgba& colour) const
{
    // Saves the clear colour, write mask, scissor switch and both framebuffer bindings, clears
    // with a full mask and no scissor so the whole target takes the colour, then restores them
    // all.
    GLint drawFbo = 0, readFbo = 0;
    GLfloat previousColour[4];
    GLboolean colourMask[4], scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previousColour);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClear(GL_COLOR_BUFFER_BIT);

    glClearColor(previousColour[0], previousColour[1], previousColour[2], previousColour[3]);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
}

void HostTarget::ShowPicture(const ffgl::FFGLTextureStruct& texture) const
{
    // Does nothing before Create or for a texture handle of 0.
    if (!fbo_ || !texture.Handle) return;
    SavedTransferState saved;
    GLuint source = 0;
    glGenFramebuffers(1, &source);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // A temporary read framebuffer wraps the texture so it can be blitted: a 100x100 picture in a
    // 128x128 texture is read from (0,0) to (100,100) only and stretched with linear filtering
    // over the whole target.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Handle, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    // An incomplete source skips the blit without a message; the temporary framebuffer is deleted
    // either way.
    if (FramebufferComplete(GL_READ_FRAMEBUFFER)) {
        glBlitFramebuffer(0, 0, GLint(texture.Width), GLint(texture.Height), 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    }
    // Unbound before deletion; the guard then restores the caller's read binding.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &source);
}

Pixels HostTarget::ReadPixels() const
{
    if (!fbo_) return Pixels();
    SavedTransferState saved;
    GLint readBuffer = GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // The read-buffer choice is stored per framebuffer, so it is queried after fbo_ is bound to
    // get fbo_'s own.
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    Pixels pixels = ReadBoundFramebuffer(width_, height_);
    glReadBuffer(GLenum(readBuffer));  // read-buffer choice belongs to the framebuffer; leave ours as it was
    return pixels;
}

std::vector<uint8_t> HostTarget::ReadPixelsRgba8() const
{
    if (!fbo_) return {};
    SavedTransferState saved;
    GLint readBuffer = GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    // Rows of width * 4 bytes, tight because pack alignment is 4 and row length 0 while the guard
    // lives.
    std::vector<uint8_t> bytes(size_t(width_) * size_t(height_) * 4, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glReadBuffer(GLenum(readBuffer));
    return bytes;
}

ffgl::FFGLViewportStruct HostTarget::Viewport() const
{
    // Always the whole target from the origin, x = y = 0 with the target's own size.
    return ffgl::FFGLViewportStruct{0, 0, uint32_t(width_), uint32_t(height_)};
}

// ---------------------------------------------------------------- read-back

Pixels ReadTexture(GLuint texture, int width, int height)
{
    // A texture name of 0 or a non-positive size gives empty Pixels without any GL call.
    if (!texture || width <= 0 || height <= 0) return Pixels();
    SavedTransferState saved;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    Pixels pixels;
    // Only the width by height corner at the lower left is read, so a picture inside a larger
    // hardware texture comes back without its outside area; an incomplete framebuffer gives empty
    // Pixels.
    if (FramebufferComplete(GL_READ_FRAMEBUFFER)) pixels = ReadBoundFramebuffer(width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

std::string TakeGlErrors()
{
    // Drains the error queue, joining names with single spaces in the order GL reports them, e.g.
    // "GL_INVALID_ENUM GL_INVALID_VALUE"; "" when none were pending. Codes outside the switch
    // appear as "GL error " and their decimal value.
    std::string names;
    for (int i = 0; i < 32; ++i) {  // bounded: a lost context can report errors forever
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        const char* name = nullptr;
        switch (error) {
            case GL_INVALID_ENUM:
                name = "GL_INVALID_ENUM";
                break;
            case GL_INVALID_VALUE:
                name = "GL_INVALID_VALUE";
                break;
            case GL_INVALID_OPERATION:
                name = "GL_INVALID_OPERATION";
                break;
            case GL_INVALID_FRAMEBUFFER_OPERATION:
                name = "GL_INVALID_FRAMEBUFFER_OPERATION";
                break;
            case GL_OUT_OF_MEMORY:
                name = "GL_OUT_OF_MEMORY";
                break;
            case GL_STACK_UNDERFLOW:
                name = "GL_STACK_UNDERFLOW";
                break;
            case GL_STACK_OVERFLOW:
                name = "GL_STACK_OVERFLOW";
                break;
            default:
                break;
        }
        if (!names.empty()) names += ' ';
        names += name ? std::string(name) : "GL error " + std::to_string(error);
    }
    return names;
}

namespace {

GLuint CompileShaderStage(GLenum stage, const char* text, std::string* error)
{
    // Returns 0 on failure with the info log in `error`; logs past 2047 characters are cut, and
    // any stage other than GL_VERTEX_SHADER is labelled "fragment".
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (error) *error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(shader);
    return 0;
}

}  // namespace

GLuint LinkProgram(const char* vertex, const char* fragment, std::string* error)
{
    // The fragment stage is compiled only when the vertex stage compiled, so `error` holds the
    // first failure's log.
    const GLuint vs = CompileShaderStage(GL_VERTEX_SHADER, vertex, error);
    const GLuint fs = vs ? CompileShaderStage(GL_FRAGMENT_SHADER, fragment, error) : 0;
    if (!fs) {
        if (vs) glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting attached shaders only flags them; GL frees them with the program, so nothing is
    // left over whether the link succeeds or not.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        if (error) *error = std::string("link: ") + log;
        // A link failure deletes the program and returns 0, the same result as a compile failure;
        // only the text in `error` tells them apart.
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace vexa::host
