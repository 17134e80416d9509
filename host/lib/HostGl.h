// HostGl.h: the GL objects a host makes around a plug-in: input textures made from float RGBA arrays, the
// host-owned output framebuffer, read-back into CPU pixels, and the host's own shader programs.
// Conventions: RGBA floats, 4 per pixel, rows bottom to top (row 0 = bottom, as OpenGL stores them).
// Every helper needs a current GL context and leaves the bindings it touches as it found them.
// Owners free their GL names in Release() only; their destructors make no GL call, and a name that was
// never released dies with its context.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "ffgl/GL.h"

namespace vexa::host {

// One pixel or texel: RGBA floats, premultiplied unless a name says otherwise.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
    float operator[](int channel) const { return channel == 0 ? r : channel == 1 ? g : channel == 2 ? b : a; }
    float& operator[](int channel) { return channel == 0 ? r : channel == 1 ? g : channel == 2 ? b : a; }
};
inline Rgba operator+(Rgba x, Rgba y)
{
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
inline Rgba operator*(Rgba x, float s)
{
    return {x.r * s, x.g * s, x.b * s, x.a * s};
}
inline bool operator==(const Rgba& x, const Rgba& y)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// A picture in GL order (row 0 = bottom): what read-backs give, and what the tests build their inputs and their
// expected pictures from.
struct Pixels {
    int width = 0, height = 0;
    std::vector<Rgba> px;  // width * height

    Pixels() = default;
    Pixels(int w, int h, Rgba fill = {}) : width(w), height(h), px(size_t(w) * size_t(h), fill) {}
    Pixels(int w, int h, const std::function<Rgba(int x, int y)>& f);

    Rgba At(int x, int y) const;  // outside the picture: all NaN, so any comparison with it fails
    Rgba& At(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }  // inside only
    // The texel with clamp-to-edge addressing.
    const Rgba& Clamped(int x, int y) const;
    // What GL_LINEAR with GL_CLAMP_TO_EDGE samples at (u, v), 0..1 over the picture.
    Rgba Sample(float u, float v) const;
    // The values an 8-bit normalised texture stores for this picture.
    Pixels Quantized8() const;
    // width * height * 4 floats, as GL uploads and reads them.
    const float* Floats() const { return px.empty() ? nullptr : &px[0].r; }
    float* Floats() { return px.empty() ? nullptr : &px[0].r; }
};
static_assert(sizeof(Rgba) == 4 * sizeof(float), "Pixels::Floats() sees the texels as packed floats");

// width * height * 4 floats with texel (x, y) = f(x, y), row 0 = bottom.
std::vector<float> MakeRgba(int width, int height, const std::function<Rgba(int x, int y)>& f);

// The texture shape a host hands in: the picture fills the lower-left width x height corner of a
// hardwareWidth x hardwareHeight texture. Hardware sizes of 0 mean "same as the picture".
struct TextureDesc {
    int width = 0, height = 0;
    int hardwareWidth = 0, hardwareHeight = 0;
    GLenum internalFormat = GL_RGBA8;  // GL_RGBA8, GL_RGBA16F or GL_RGBA32F
    Rgba outside;                      // fills the texels beyond the picture
};

// A GL_TEXTURE_2D with GL_LINEAR filtering, clamp to edge, no mipmaps.
class Texture2D {
public:
    Texture2D() = default;
    ~Texture2D() = default;  // no GL: call Release()
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // Uploads `rgba` (width * height * 4 floats, row 0 = bottom; null leaves the picture transparent black).
    // Refuses when already created. On false `error` says why and nothing is left allocated.
    bool Create(const TextureDesc& desc, const float* rgba, std::string* error = nullptr);
    // Replaces the picture area with new floats of the same size.
    void Upload(const float* rgba);
    // The same from bytes (width * height * 4, row 0 = bottom), as 8-bit pictures come.
    void UploadRgba8(const uint8_t* rgba);
    void Release();  // safe to call twice

    GLuint Id() const { return texture_; }
    const TextureDesc& Desc() const { return desc_; }
    // What a host puts in ProcessOpenGLStruct for this texture.
    ffgl::FFGLTextureStruct Descriptor() const;

private:
    TextureDesc desc_;
    GLuint texture_ = 0;
};

// The host's output: a framebuffer with one texture of width x height (GL_RGBA8, as most hosts have it, or a
// float format such as GL_RGBA32F, which keeps what the plug-in writes unclamped), so the plug-in draws into a
// non-zero framebuffer as it does inside a real host.
class HostTarget {
public:
    HostTarget() = default;
    ~HostTarget() = default;  // no GL: call Release()
    HostTarget(const HostTarget&) = delete;
    HostTarget& operator=(const HostTarget&) = delete;

    // Refuses when already created.
    bool Create(int width, int height, std::string* error = nullptr, GLenum internalFormat = GL_RGBA8);
    void Release();  // safe to call twice

    // Binds the framebuffer for draw and read and sets the viewport to the whole target, as a host does
    // before a process call. Does not restore anything.
    void Bind() const;
    // Fills the target with one colour, keeping the caller's framebuffer bindings, clear colour and masks.
    void Clear(const Rgba& colour) const;
    // Scales the picture area (Width x Height) of `texture` over the whole target, as a host shows a layer's
    // input when the plug-in cannot, keeping the caller's framebuffer bindings.
    void ShowPicture(const ffgl::FFGLTextureStruct& texture) const;
    Pixels ReadPixels() const;                     // RGBA floats 0..1, row 0 = bottom
    std::vector<uint8_t> ReadPixelsRgba8() const;  // width * height * 4 bytes, row 0 = bottom

    GLuint Framebuffer() const { return fbo_; }
    GLuint Texture() const { return texture_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    ffgl::FFGLViewportStruct Viewport() const;  // (0, 0, width, height)

private:
    int width_ = 0, height_ = 0;
    GLuint fbo_ = 0;
    GLuint texture_ = 0;
};

// Reads the lower-left width x height texels of level 0 of a colour-renderable 2D texture as RGBA floats
// (missing channels read as g = b = 0, a = 1). Uses a temporary framebuffer. Empty pixels on failure.
Pixels ReadTexture(GLuint texture, int width, int height);

// The one compile-and-link of the host side (tools, tests, fuzz target, benchmark): compiles a vertex and a
// fragment shader text and links them into a program. 0 with `error` (which stage, and the driver's log) on
// failure, and then nothing is left allocated.
GLuint LinkProgram(const char* vertex, const char* fragment, std::string* error);

// Names of the pending GL errors, e.g. "GL_INVALID_OPERATION GL_INVALID_ENUM"; "" when there are none.
// Clears them.
std::string TakeGlErrors();

}  // namespace vexa::host
