// Text.cpp: rasterises stb_easy_font's quads (axis-aligned rectangles in font units) into pixels.
#include "host/tool/Text.h"

#include <stb/stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexa::tool {
namespace {

// Matches the vertex stb_easy_font writes: three floats and four colour bytes.
struct FontVertex {
    float x, y, z;
    unsigned char colour[4];
};

}  // namespace

int TextWidth(const std::string& text, int scale)
{
    // The font calls take a non-const char*, so they work on a copy.
    std::string copy = text;
    return stb_easy_font_width(copy.data()) * scale;
}

// The font's capitals and digits are 7 units high; descenders reach 2 more.
int TextHeight(int scale)
{
    return 9 * scale;
}

void FillRect(Image& image, int x, int top, int width, int height, Colour8 colour)
{
    // Clipping to the image lets labels run partly off an edge.
    const int x0 = std::max(0, x), x1 = std::min(image.width, x + width);
    const int t0 = std::max(0, top), t1 = std::min(image.height, top + height);
    for (int t = t0; t < t1; ++t) {
        for (int px = x0; px < x1; ++px) {
            // A top-down row `t` becomes image row height-1-t, so `t` 0 in a 720-row image is row
            // 719.
            uint8_t* p = image.At(px, image.height - 1 - t);
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            p[3] = colour.a;
        }
    }
}

void DrawText(Image& image, int x, int top, const std::string& text, int scale, Colour8 colour)
{
    if (text.empty()) return;
    std::string copy = text;
    // Each quad uses four vertices, and `count` is the number of quads, so quad q starts at vertex
    // 4q.
    std::vector<FontVertex> quads(text.size() * 80 + 16);  // ~270 bytes a character by the font's notes
    const int count =
        stb_easy_font_print(0.f, 0.f, copy.data(), nullptr, quads.data(), int(quads.size() * sizeof(FontVertex)));
    for (int q = 0; q < count; ++q) {
        const FontVertex* v = &quads[size_t(q) * 4];
        const float minX = std::min({v[0].x, v[1].x, v[2].x, v[3].x});
        const float maxX = std::max({v[0].x, v[1].x, v[2].x, v[3].x});
        const float minY = std::min({v[0].y, v[1].y, v[2].y, v[3].y});
        const float maxY = std::max({v[0].y, v[1].y, v[2].y, v[3].y});
        // Each corner is scaled and rounded before the offset is added, so a quad from x 1 to 2 at
        // scale 3 covers pixels x+3 to x+6.
        const int left = x + int(std::lround(minX * scale)), right = x + int(std::lround(maxX * scale));
        const int up = top + int(std::lround(minY * scale)), down = top + int(std::lround(maxY * scale));
        FillRect(image, left, up, right - left, down - up, colour);
    }
}

}  // namespace vexa::tool
