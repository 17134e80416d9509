// Image.h: the tool's in-memory picture, 8-bit RGBA with rows bottom to top (row 0 = bottom, as OpenGL
// stores them), and the colour operations a host does around a plug-in: premultiplying straight alpha
// before upload, undoing it for files that store straight alpha, and resizing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vexa::tool {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, row 0 = bottom

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t* At(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Straight alpha -> premultiplied: c' = round(c * a / 255).
void Premultiply(Image& image);
// Premultiplied -> straight: c = round(c' * 255 / a), clamped; a = 0 gives transparent black.
void Unpremultiply(Image& image);
// Reverses the row order (bottom-first <-> top-first), for files and pipes that store rows top first.
void FlipRows(Image& image);
// A premultiplied copy resized to w x h (linear filtering in premultiplied space, so edges don't fringe).
Image Resized(const Image& premultiplied, int w, int h);

// The still pictures the tools read (stb_image, and ffmpeg for WebP and TIFF), for help texts and messages.
constexpr const char* kStillFormats = "PNG, JPEG, BMP, TGA, PSD, PNM, WebP, TIFF";

// Loads a PNG, JPEG, BMP, TGA, PSD or PNM (what stb_image reads) as straight RGBA, rows bottom first.
// On false `error` says why (missing file, unreadable data).
bool LoadImageFile(const std::string& path, Image* image, std::string* error);
// Writes `image` (straight alpha, rows bottom first) as a PNG. On false `error` names the file.
bool WritePng(const std::string& path, const Image& image, std::string* error);

}  // namespace vexa::tool
