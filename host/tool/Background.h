// Background.h: what transparent output is laid over where a format keeps no alpha (MP4, GIF, the
// contact sheet): a grey checkerboard, as image editors show transparency, or one colour.
#pragma once
#include <string>

#include "host/tool/Image.h"
#include "host/tool/Text.h"

namespace vexa::tool {

struct Background {
    bool checker = true;
    Colour8 colour{0, 0, 0, 255};  // when not a checkerboard
};

// "checker", a colour name (black, white, grey, red, green, blue) or "#rrggbb". On false `error` lists
// what is valid.
bool ParseBackground(const std::string& text, Background* background, std::string* error);
// An opaque copy of a premultiplied picture laid over the background: c + (1 - a) * background.
// The checker squares are `checkerSize` pixels, counted from the top-left corner.
Image Flatten(const Image& premultiplied, const Background& background, int checkerSize);

}  // namespace vexa::tool
