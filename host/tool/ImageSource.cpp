// ImageSource.cpp: one still picture, loaded, premultiplied and resized once, handed out every frame.
#include <cctype>
#include <filesystem>
#include <initializer_list>

#include "host/tool/FrameSource.h"

namespace vexa::tool {
namespace {

bool HasExtension(const std::string& path, std::initializer_list<const char*> extensions)
{
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* e : extensions) {
        if (ext == e) return true;
    }
    return false;
}

// Decoded by ffmpeg rather than stb_image.
bool ThroughFfmpeg(const std::string& path)
{
    return HasExtension(path, {".webp", ".tif", ".tiff"});
}

class ImageSource : public FrameSource {
public:
    ImageSource(std::string path, Image premultiplied) : path_(std::move(path)), native_(std::move(premultiplied)) {}

    SourceInfo Info() const override
    {
        SourceInfo info;
        info.description =
            "image " + path_ + " " + std::to_string(native_.width) + "x" + std::to_string(native_.height);
        info.width = native_.width;
        info.height = native_.height;
        return info;
    }

    bool Begin(int width, int height, double, std::string*) override
    {
        frame_ = Resized(native_, width, height);
        return true;
    }

    Status Next(double, Image* frame, std::string*) override
    {
        *frame = frame_;
        return Status::Ok;
    }

private:
    std::string path_;
    Image native_;  // premultiplied, the file's own size
    Image frame_;   // premultiplied, the output size
};

}  // namespace

bool IsStillImage(const std::string& path)
{
    return ThroughFfmpeg(path) ||
           HasExtension(path, {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".ppm", ".pgm", ".pnm", ".psd"});
}

std::unique_ptr<FrameSource> OpenImageSource(const std::string& path, std::string* error)
{
    Image image;
    if (ThroughFfmpeg(path)) {
        auto decoder = OpenImageThroughFfmpeg(path, error);
        const SourceInfo info = decoder ? decoder->Info() : SourceInfo();
        // At the picture's own frame rate: ffmpeg's fps filter can drop a lone frame at a slower one.
        if (!decoder || !decoder->Begin(info.width, info.height, info.fps > 0.0 ? info.fps : 25.0, error) ||
            decoder->Next(0.0, &image, error) != FrameSource::Status::Ok)
            return nullptr;  // the frame comes premultiplied, as every source hands them out
    } else {
        if (!LoadImageFile(path, &image, error)) return nullptr;
        Premultiply(image);
    }
    return std::make_unique<ImageSource>(path, std::move(image));
}

}  // namespace vexa::tool
