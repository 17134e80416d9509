// FrameSource.h: where the input pictures come from (the built-in demo, an image file, a video file).
// Every source hands out premultiplied 8-bit RGBA frames at the size asked for in Begin(), rows bottom
// first, as a host uploads them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/tool/Image.h"

namespace vexa::tool {

struct SourceInfo {
    std::string description;    // for messages, e.g. "image clip.png 640x360"
    int width = 0, height = 0;  // native size; 0 when the source has none (the demo draws at any size)
    double fps = 0.0;           // native frame rate; 0 when unknown or not a video
    double seconds = 0.0;       // native length; 0 for stills and the endless demo
};

class FrameSource {
public:
    enum class Status { Ok, End, Error };

    virtual ~FrameSource() = default;
    virtual SourceInfo Info() const = 0;
    // Fixes the output size and frame rate before the first frame. On false `error` says why.
    virtual bool Begin(int width, int height, double fps, std::string* error) = 0;
    // The next picture; `seconds` is the frame's time on the render timeline, counted from the first frame.
    // End: a video ran out and is not looping.
    virtual Status Next(double seconds, Image* frame, std::string* error) = 0;
};

enum class DemoKind { Card, Figure };

// Procedural pictures, no files: a colourful test card with moving parts, or a walking figure with soft
// and translucent alpha over a transparent background.
std::unique_ptr<FrameSource> MakeDemoSource(DemoKind kind);
// The built-in demos by name: "card", "figure" and "debris" (the figure with the parameter settings that
// make pieces break off it, as Name=Value texts to apply before the user's own). False for any other name.
bool FindDemo(const std::string& name, DemoKind* kind, std::vector<std::string>* settings);

// True for the file extensions read as still pictures (kStillFormats); anything else is handed to ffmpeg as
// a video.
bool IsStillImage(const std::string& path);
// A still picture, premultiplied and resized once: PNG, JPEG, BMP, TGA, PSD and PNM read directly, WebP and
// TIFF decoded by ffmpeg. Null with `error` when it cannot be read.
std::unique_ptr<FrameSource> OpenImageSource(const std::string& path, std::string* error);
// The first frame of a picture ffmpeg decodes, as a source of one frame (ffprobe reads its size). Null with
// `error` ("cannot read image ...") when it cannot.
std::unique_ptr<FrameSource> OpenImageThroughFfmpeg(const std::string& path, std::string* error);
// A video decoded by ffmpeg into raw RGBA through a pipe (ffprobe reads its size first). With `loop` the
// video restarts when it ends; otherwise Next() answers End. Null with `error` when ffprobe/ffmpeg are
// missing or the file cannot be read.
std::unique_ptr<FrameSource> OpenVideoSource(const std::string& path, bool loop, std::string* error);
// A camera (a V4L2 device such as /dev/video0) read live through ffmpeg. Null with `error` when the device
// does not exist, cannot be opened or ffmpeg is missing.
std::unique_ptr<FrameSource> OpenCameraSource(const std::string& device, std::string* error);

}  // namespace vexa::tool
