// PngSequence.cpp: numbered PNG files, straight alpha (PNG stores straight colour), transparency kept.
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "host/tool/FrameWriter.h"

namespace vexa::tool {
namespace {

class PngSequence : public FrameWriter {
public:
    explicit PngSequence(std::string pattern) : pattern_(std::move(pattern)) {}

    bool Write(long frame, double, const Image& premultiplied, std::string* error) override
    {
        // A pattern with no '%' that ends in .png (any case) names one file, so only frame 0 can
        // be written; any later frame fails here instead of overwriting the file.
        if (IsOnePngFile(pattern_)) {
            if (frame > 0) {
                *error = "'" + pattern_ + "' names one PNG file, but there is more than one frame";
                return false;
            }
            // The frame comes in as const and premultiplied, so a copy is unpremultiplied in
            // place, because PNG stores straight colour.
            Image straight = premultiplied;
            Unpremultiply(straight);
            return WritePng(pattern_, straight, error);
        }
        // The pattern has already passed PngPattern, so it holds exactly one %d or %0Nd, which
        // takes the frame number.
        std::vector<char> name(pattern_.size() + 32);
        std::snprintf(name.data(), name.size(), pattern_.c_str(), int(frame));
        Image straight = premultiplied;
        Unpremultiply(straight);
        return WritePng(name.data(), straight, error);
    }

    bool Finish(std::string*) override { return true; }

private:
    std::string pattern_;
};

}  // namespace

// Creates every missing folder above `path`; an existing folder is accepted as is.
bool MakeParentFolder(const std::string& path, std::string* error)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name such as "frame.png" has no parent, so there is nothing to create.
    if (parent.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    // The is_directory check also catches an existing plain file that has the folder's name.
    if (ec || !std::filesystem::is_directory(parent)) {
        *error = "cannot make the folder '" + parent.string() + "': " + (ec ? ec.message() : "not a folder");
        return false;
    }
    return true;
}

// The extension is compared in lower case, so "shot.PNG" counts as one file, while "out/f_%d.png"
// does not.
bool IsOnePngFile(const std::string& pattern)
{
    std::string ext = std::filesystem::path(pattern).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return pattern.find('%') == std::string::npos && ext == ".png";
}

std::string PngPattern(const std::string& pattern, std::string* error)
{
    if (IsOnePngFile(pattern)) return pattern;
    std::string full = pattern;
    // A pattern with no '%' is taken as a folder, so "out" becomes "out/frame_%05d.png".
    if (pattern.find('%') == std::string::npos) full = (std::filesystem::path(pattern) / "frame_%05d.png").string();
    // Exactly one conversion, of the form %d or %0Nd; "%%" is a literal percent sign.
    int conversions = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        if (full[i] != '%') continue;
        // "%%" is skipped as a pair and never counted, so in "a%%_%04d.png" only %04d is a
        // conversion.
        if (i + 1 < full.size() && full[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < full.size() && std::isdigit(static_cast<unsigned char>(full[j]))) ++j;
        // `j - i` covers '%' and the digits, so at most three digits may stand before 'd'; "%05d"
        // gives 3 and passes.
        if (j >= full.size() || full[j] != 'd' || j - i > 4) {
            *error = "frame pattern '" + pattern + "' may hold only %d or %0Nd (e.g. out/frame_%04d.png)";
            return "";
        }
        ++conversions;
        // Setting `i` to the 'd' lets the loop's ++i continue just after the conversion.
        i = j;
    }
    if (conversions != 1) {
        *error = "frame pattern '" + pattern + "' needs exactly one %d or %0Nd for the frame number";
        return "";
    }
    const std::string ext = std::filesystem::path(full).extension().string();
    // This check is case-sensitive and accepts only ".png" or ".PNG".
    if (ext != ".png" && ext != ".PNG") {
        *error = "frame pattern '" + pattern + "' must name .png files";
        return "";
    }
    return full;
}

std::unique_ptr<FrameWriter> OpenPngSequence(const std::string& pattern, std::string* error)
{
    const std::string full = PngPattern(pattern, error);
    // An empty result means PngPattern has already filled `error`.
    if (full.empty() || !MakeParentFolder(full, error)) return nullptr;
    return std::make_unique<PngSequence>(full);
}

}  // namespace vexa::tool
