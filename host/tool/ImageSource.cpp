// ImageSource.cpp: one still picture, loaded, premultiplied and resized once, handed out every frame.
#include <cctype>
#include <filesystem>

#include "host/tool/FrameSource.h"

namespace vexa::tool {
namespace {

class ImageSource : public FrameSource {
public:
    ImageSource(std::string path, Image straight) : path_(std::move(path)), native_(std::move(straight))
    {
        Premultiply(native_);
    }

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
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".tga" || ext == ".ppm" ||
           ext == ".pgm" || ext == ".pnm" || ext == ".psd";
}

std::unique_ptr<FrameSource> OpenImageSource(const std::string& path, std::string* error)
{
    Image image;
    if (!LoadImageFile(path, &image, error)) return nullptr;
    return std::make_unique<ImageSource>(path, std::move(image));
}

}  // namespace vexa::tool
