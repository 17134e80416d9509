// Image.cpp: premultiply / unpremultiply, row flips, resizing and PNG/JPEG files through stb.
#include "host/tool/Image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vexa::tool {

// Alpha stays as it is. Each colour is (c * a + 127) / 255 in integers: c = 200, a = 128 gives
// 25727 / 255 = 100. The loop bound skips a trailing partial pixel.
void Premultiply(Image& image)
{
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        for (int c = 0; c < 3; ++c) image.rgba[i + c] = uint8_t((image.rgba[i + c] * a + 127) / 255);
    }
}

// Each colour is (c' * 255 + a / 2) / a, capped at 255 for c' above a: c' = 100, a = 128 gives
// 25564 / 128 = 199. Alpha 0 gives colour 0.
void Unpremultiply(Image& image)
{
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        for (int c = 0; c < 3; ++c) {
            image.rgba[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (image.rgba[i + c] * 255u + a / 2) / a));
        }
    }
}

// Row y swaps with row height - 1 - y; the middle row of an odd height stays in place.
void FlipRows(Image& image)
{
    const size_t row = size_t(image.width) * 4;
    for (int y = 0; y < image.height / 2; ++y) {
        uint8_t* a = &image.rgba[size_t(y) * row];
        uint8_t* b = &image.rgba[size_t(image.height - 1 - y) * row];
        std::swap_ranges(a, a + row, b);
    }
}

Image Resized(const Image& premultiplied, int w, int h)
{
    // The same size returns an unfiltered copy.
    if (premultiplied.width == w && premultiplied.height == h) return premultiplied;
    Image out(w, h);
    // Channel 3 is alpha, and the input is flagged premultiplied, so alpha is not multiplied in
    // again. Filtering is in linear space, with edges clamped.
    stbir_resize_uint8_generic(premultiplied.rgba.data(), premultiplied.width, premultiplied.height, 0, out.rgba.data(),
                               w, h, 0, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

bool LoadImageFile(const std::string& path, Image* image, std::string* error)
{
    // Opened here first so a missing or unreadable file is reported with the system's reason.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open image '" + path + "': " + std::strerror(errno);
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Forced to 4 channels, so grey or RGB files come back as RGBA.
    stbi_uc* data = stbi_load_from_file(file, &w, &h, &channels, 4);
    std::fclose(file);
    if (!data) {
        *error = "cannot read image '" + path + "': " + stbi_failure_reason() + " (the pictures read are " +
                 kStillFormats + ")";
        return false;
    }
    image->width = w;
    image->height = h;
    image->rgba.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    // The rows are flipped because stb_image returns the top row first.
    FlipRows(*image);
    return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error)
{
    // errno is cleared so only a reason set during this write is reported.
    errno = 0;
    Image topFirst = image;
    // The copy is flipped because stb_image_write expects the top row first.
    FlipRows(topFirst);
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, topFirst.rgba.data(), image.width * 4)) {
        *error = "cannot write PNG '" + path + "'" + (errno ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    return true;
}

}  // namespace vexa::tool
