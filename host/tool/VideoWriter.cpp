// VideoWriter.cpp: raw RGBA frames piped into the ffmpeg command, which encodes the file.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "host/lib/Subprocess.h"
#include "host/tool/FrameWriter.h"

namespace vexa::tool {
namespace {

class VideoWriter : public FrameWriter {
public:
    // The flatten flag is decided by OpenVideo, which forces it on for every format but WebM.
    // Start must succeed before Write or Finish is called.
    VideoWriter(std::string path, VideoFormat format, Background background, bool flatten)
        : path_(std::move(path)), format_(format), background_(background), flatten_(flatten)
    {
    }

    // Launches ffmpeg reading raw RGBA frames of width x height from its standard input ("-") at
    // the given rate, with no audio ("-an") and "-y" to overwrite the output. The format's filter
    // and codec options come next, then the output path last.
    bool Start(int width, int height, double fps, std::string* error)
    {
        char rate[32];
        // "%.6g" gives short rate text, e.g. 30 becomes "30" and 29.97 stays "29.97".
        std::snprintf(rate, sizeof rate, "%.6g", fps);
        std::vector<std::string> argv{
            "ffmpeg",   "-v",       "error", "-y", "-f",
            "rawvideo", "-pix_fmt", "rgba",  "-s", std::to_string(width) + "x" + std::to_string(height),
            "-r",       rate,       "-i",    "-",  "-an"};
        // Rows arrive bottom first, as OpenGL reads them.
        switch (format_) {
            // Padding example: a 1281x721 picture becomes ceil(1281/2)*2 x ceil(721/2)*2 =
            // 1282x722.
            case VideoFormat::Mp4:
                // H.264 in 4:2:0 needs even sizes: an odd edge gets one more (background) row or column.
                argv.insert(argv.end(), {"-vf", "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset",
                                         "medium", "-crf", "18", "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
                break;
            case VideoFormat::WebM:
                // yuva420p carries the alpha channel; with flatten on, the frames are already
                // opaque, so plain yuv420p is used.
                argv.insert(argv.end(), {"-vf", "vflip", "-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "30", "-row-mt",
                                         "1", "-pix_fmt", flatten_ ? "yuv420p" : "yuva420p"});
                break;
            case VideoFormat::Gif:
                // The decoded stream is split in two: one copy builds a palette from the frames
                // (stats_mode=diff) and the other is mapped through it; "-loop 0" makes the GIF
                // repeat.
                argv.insert(argv.end(), {"-vf", "vflip,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse",
                                         "-loop", "0"});
                break;
            // Adds no codec options; OpenVideo rejects Unknown before constructing a writer.
            case VideoFormat::Unknown:
                break;
        }
        argv.push_back(path_);
        // ffmpeg's own lines stay off the terminal (a render stopped early makes it complain about the
        // trailer); a failure quotes its last line.
        encoder_.KeepErrors();
        // ToChild pipes frames into ffmpeg's standard input; on failure the error is wrapped with
        // the path and an install hint.
        if (!encoder_.Start(argv, host::Subprocess::Pipe::ToChild, error)) {
            *error = "cannot encode '" + path_ + "': " + *error + " (install ffmpeg)";
            return false;
        }
        return true;
    }

    // The frame index and time are ignored: each call pushes one frame's bytes, whose size must
    // match the width x height given to Start, or ffmpeg will cut the stream in the wrong places.
    bool Write(long, double, const Image& premultiplied, std::string* error) override
    {
        Image frame;
        if (flatten_) {
            // Third argument traced: height 720 gives max(8, 16) = 16; height 300 gives max(8, 6)
            // = 8.
            frame = Flatten(premultiplied, background_, std::max(8, premultiplied.height / 45));
        } else {
            frame = premultiplied;
            Unpremultiply(frame);  // ffmpeg's rgba is straight alpha
        }
        // A write fails once ffmpeg has gone (SIGPIPE is ignored by main); the encoder is finished
        // first, then its last error line is quoted.
        if (!encoder_.Write(frame.rgba.data(), frame.rgba.size())) {
            encoder_.Finish();
            *error = "ffmpeg stopped while encoding '" + path_ + "'" + Said();
            return false;
        }
        return true;
    }

    bool Finish(std::string* error) override
    {
        // A non-zero exit code from ffmpeg counts as failure.
        const int code = encoder_.Finish();
        if (code != 0) {
            const std::string said = Said();
            *error = "ffmpeg failed to write '" + path_ + "'" +
                     (said.empty() ? " (exit code " + std::to_string(code) + ")" : said);
            return false;
        }
        return true;
    }

private:
    // Returns either an empty string or " (ffmpeg: <last line>)", so it can be appended straight
    // onto a message.
    std::string Said() const
    {
        const std::string line = host::LastLine(encoder_.ErrorText());
        return line.empty() ? "" : " (ffmpeg: " + line + ")";
    }

    std::string path_;
    VideoFormat format_;
    Background background_;
    bool flatten_;
    // The ffmpeg process: started in Start, fed by Write, reaped in Finish.
    host::Subprocess encoder_;
};

}  // namespace

// The extension is compared in lower case, so "clip.MOV" gives Mp4, and a path with no extension
// gives Unknown. main's CheckOutputs uses this too, to reject a bad name before any work is done.
VideoFormat VideoFormatOf(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mp4" || ext == ".m4v" || ext == ".mov") return VideoFormat::Mp4;
    if (ext == ".webm") return VideoFormat::WebM;
    if (ext == ".gif") return VideoFormat::Gif;
    return VideoFormat::Unknown;
}

std::unique_ptr<FrameWriter> OpenVideo(const std::string& path, int width, int height, double fps,
                                       const Background& background, bool flatten, std::string* error)
{
    const VideoFormat format = VideoFormatOf(path);
    if (format == VideoFormat::Unknown) {
        *error = "cannot tell the video format of '" + path + "'; use .mp4, .mov, .m4v, .webm or .gif";
        return nullptr;
    }
    // The output folder is created before ffmpeg starts.
    if (!MakeParentFolder(path, error)) return nullptr;
    // Only WebM keeps alpha; the others are always laid over the background.
    auto writer = std::make_unique<VideoWriter>(path, format, background, flatten || format != VideoFormat::WebM);
    if (!writer->Start(width, height, fps, error)) return nullptr;
    return writer;
}

}  // namespace vexa::tool
