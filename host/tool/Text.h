// Text.h: draws short labels into an Image with stb_easy_font, a tiny bitmap-style font compiled into the
// tool (no font files). Coordinates here run top-down, as one reads a label: (x, top) is the top-left
// corner of the text in pixels, and every font unit is `scale` x `scale` pixels.
#pragma once
#include <cstdint>
#include <string>

#include "host/tool/Image.h"

namespace vexa::tool {

struct Colour8 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Width and height of `text` (one line) in pixels at `scale`.
int TextWidth(const std::string& text, int scale);
int TextHeight(int scale);
// Fills the font's quads with `colour` (written as is, no blending); clipped to the image.
void DrawText(Image& image, int x, int top, const std::string& text, int scale, Colour8 colour);
// Fills a rectangle given top-down, clipped to the image.
void FillRect(Image& image, int x, int top, int width, int height, Colour8 colour);

}  // namespace vexa::tool
