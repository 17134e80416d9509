// Background.cpp: parsing the background choice and laying premultiplied pictures over it.
#include "host/tool/Background.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vexa::tool {

bool ParseBackground(const std::string& text, Background* background, std::string* error)
{
    // Lower-cases a copy so that names and hex digits match in any case, such as "Black" or
    // "#FF8000". The error message still quotes the text as it was given.
    std::string t;
    for (char c : text) t += char(std::tolower(static_cast<unsigned char>(c)));
    struct Named {
        const char* name;
        Colour8 colour;
    };
    static const Named kNamed[] = {{"black", {0, 0, 0, 255}},      {"white", {255, 255, 255, 255}},
                                   {"grey", {128, 128, 128, 255}}, {"gray", {128, 128, 128, 255}},
                                   {"red", {255, 0, 0, 255}},      {"green", {0, 255, 0, 255}},
                                   {"blue", {0, 0, 255, 255}}};
    if (t == "checker" || t == "checkerboard") {
        background->checker = true;
        return true;
    }
    for (const Named& n : kNamed) {
        if (t == n.name) {
            background->checker = false;
            background->colour = n.colour;
            return true;
        }
    }
    // Accepts only '#' followed by exactly six hex digits. Because t is already lower-case, the
    // digit set needs no capitals. Shorter forms such as "#fff" fall through to the error.
    if (t.size() == 7 && t[0] == '#' && t.find_first_not_of("0123456789abcdef", 1) == std::string::npos) {
        const unsigned long rgb = std::strtoul(t.c_str() + 1, nullptr, 16);
        background->checker = false;
        // Splits the 24-bit value into bytes: "#ff8000" gives 0xff8000, so r = 255, g = 128, b =
        // 0, always fully opaque.
        background->colour = Colour8{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
        return true;
    }
    *error = "background '" + text + "' is not valid; valid: checker, black, white, grey, red, green, blue or #rrggbb";
    return false;
}

Image Flatten(const Image& premultiplied, const Background& background, int checkerSize)
{
    Image out = premultiplied;
    // A zero or negative checker size falls back to squares of 8 pixels.
    const int cell = checkerSize > 0 ? checkerSize : 8;
    for (int y = 0; y < out.height; ++y) {
        // Rows are stored bottom first, so `down` counts from the top row; this anchors the
        // squares at the top-left corner.
        const int down = out.height - 1 - y;
        for (int x = 0; x < out.width; ++x) {
            uint8_t* p = out.At(x, y);
            Colour8 under = background.colour;
            if (background.checker) {
                // Alternates the two greys by the parity of the square's column plus row.
                const uint8_t grey = ((x / cell + down / cell) & 1) ? 153 : 102;
                under = Colour8{grey, grey, grey, 255};
            }
            // A premultiplied colour already carries its alpha, so only the background is scaled,
            // by 255 - alpha, and the +127 rounds to nearest. For example, alpha 64 over grey 153
            // adds (153 * 191 + 127) / 255 = 115. The min caps each channel at 255.
            const unsigned keep = 255u - p[3];
            p[0] = uint8_t(std::min(255u, p[0] + (under.r * keep + 127) / 255));
            p[1] = uint8_t(std::min(255u, p[1] + (under.g * keep + 127) / 255));
            p[2] = uint8_t(std::min(255u, p[2] + (under.b * keep + 127) / 255));
            p[3] = 255;
        }
    }
    return out;
}

}  // namespace vexa::tool
