// FrameWriter.h: where rendered frames go. Every writer receives the plug-in's output as it came back
// from the host framebuffer: premultiplied 8-bit RGBA, rows bottom first.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/tool/Background.h"
#include "host/tool/Image.h"

namespace vexa::tool {

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    virtual bool Write(long frame, double seconds, const Image& premultiplied, std::string* error) = 0;
    // Completes the file(s). On false `error` says what failed.
    virtual bool Finish(std::string* error) = 0;
};

// True for a --png name that names one file (no '%', ending in .png): one frame goes there.
bool IsOnePngFile(const std::string& pattern);
// Checks a frame-file pattern: one printf integer conversion (%d, %04d, ...) and a .png name. One file's name
// (IsOnePngFile) stands as it is; any other name without '%' is a folder, written as DIR/frame_%05d.png.
// Returns the full pattern, or "" with `error`.
std::string PngPattern(const std::string& pattern, std::string* error);
// PNG files, one a frame, straight alpha kept. Creates the folder. Null with `error` when it cannot. For one
// file's name, a second frame is an error.
std::unique_ptr<FrameWriter> OpenPngSequence(const std::string& pattern, std::string* error);

// Video containers by file extension.
enum class VideoFormat { Mp4, WebM, Gif, Unknown };
VideoFormat VideoFormatOf(const std::string& path);
// A video encoded by the ffmpeg command from raw frames on its standard input: MP4 (H.264, yuv420p, over
// the background), WebM (VP9 with its alpha plane kept, unless `flatten`), GIF (over the background, own
// palette). Null with `error` when ffmpeg is missing or the folder cannot be made.
std::unique_ptr<FrameWriter> OpenVideo(const std::string& path, int width, int height, double fps,
                                       const Background& background, bool flatten, std::string* error);

// Makes the folder that will hold `path` (nothing to do for a bare file name). False with `error`.
bool MakeParentFolder(const std::string& path, std::string* error);

}  // namespace vexa::tool
