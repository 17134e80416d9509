// VideoSource.cpp: a video file decoded by the ffmpeg command into raw RGBA frames through a pipe.
// ffmpeg does the frame-rate conversion, the scaling and the flip to bottom-first rows; the tool then
// premultiplies each frame, since ffmpeg hands out straight alpha.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "host/lib/Subprocess.h"
#include "host/tool/FrameSource.h"

namespace vexa::tool {
namespace {

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// "30000/1001" or "25" -> frames per second; 0 when unreadable.
double ParseRate(const std::string& text)
{
    double num = 0.0, den = 1.0;
    char slash = 0;
    std::istringstream in(text);
    in >> num;
    if (in >> slash >> den && slash == '/' && den > 0.0) return num / den;
    return slash ? 0.0 : num;
}

class VideoSource : public FrameSource {
public:
    VideoSource(std::string path, SourceInfo info, bool alphaVp9, bool loop, std::vector<std::string> inputFormat)
        : path_(std::move(path)),
          info_(std::move(info)),
          alphaVp9_(alphaVp9),
          loop_(loop),
          inputFormat_(std::move(inputFormat))
    {
    }

    SourceInfo Info() const override { return info_; }

    bool Begin(int width, int height, double fps, std::string* error) override
    {
        width_ = width;
        height_ = height;
        fps_ = fps;
        return StartDecoder(error);
    }

    Status Next(double, Image* frame, std::string* error) override
    {
        const size_t bytes = size_t(width_) * size_t(height_) * 4;
        frame->width = width_;
        frame->height = height_;
        frame->rgba.resize(bytes);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const size_t got = decoder_.Read(frame->rgba.data(), bytes);
            if (got == bytes) {
                ++framesThisPass_;
                Premultiply(*frame);
                return Status::Ok;
            }
            const int code = decoder_.Finish();
            if (framesThisPass_ == 0) {
                *error = "ffmpeg decoded no frame from '" + path_ + "'" + Said(code);
                return Status::Error;
            }
            if (got != 0 && code != 0) {
                *error = "ffmpeg stopped in the middle of a frame of '" + path_ + "'" + Said(code);
                return Status::Error;
            }
            if (!loop_) return Status::End;
            if (!StartDecoder(error)) return Status::Error;  // the clip loops, as in a VJ host
        }
        *error = "ffmpeg decoded no frame from '" + path_ + "' after restarting";
        return Status::Error;
    }

private:
    // What ffmpeg said about a failure, for the message: " (ffmpeg: its last line)". Its standard error is
    // kept from the terminal: when the tool stops reading early, ffmpeg's broken pipe is no news.
    std::string Said(int code) const
    {
        const std::string line = host::LastLine(decoder_.ErrorText());
        if (!line.empty()) return " (ffmpeg: " + line + ")";
        return code != 0 ? " (ffmpeg exit code " + std::to_string(code) + ")" : "";
    }

    bool StartDecoder(std::string* error)
    {
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error"};
        // ffmpeg's own VP9 decoder drops the alpha plane of WebM files; libvpx keeps it.
        if (alphaVp9_) argv.insert(argv.end(), {"-c:v", "libvpx-vp9"});
        argv.insert(argv.end(), inputFormat_.begin(), inputFormat_.end());
        argv.insert(argv.end(), {"-i", path_, "-an", "-vf",
                                 "fps=fps=" + Number(fps_) + ",scale=" + std::to_string(width_) + ":" +
                                     std::to_string(height_) + ":flags=bicubic,vflip",
                                 "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
        framesThisPass_ = 0;
        decoder_.KeepErrors();
        if (!decoder_.Start(argv, host::Subprocess::Pipe::FromChild, error)) {
            *error = "cannot decode video '" + path_ + "': " + *error + " (install ffmpeg)";
            return false;
        }
        return true;
    }

    std::string path_;
    SourceInfo info_;
    bool alphaVp9_ = false;
    bool loop_ = false;
    std::vector<std::string> inputFormat_;  // e.g. -f v4l2 for a camera
    int width_ = 0, height_ = 0;
    double fps_ = 30.0;
    long framesThisPass_ = 0;
    host::Subprocess decoder_;
};

// Reads size, rate, length and codec with ffprobe. Null with `error` when that fails.
std::unique_ptr<FrameSource> ProbeAndOpen(const std::string& path, bool loop,
                                          const std::vector<std::string>& inputFormat, const std::string& what,
                                          std::string* error)
{
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
    } else {
        *error = "cannot open " + what + " '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    std::vector<std::string> argv{"ffprobe", "-v", "error"};
    argv.insert(argv.end(), inputFormat.begin(), inputFormat.end());
    argv.insert(argv.end(), {"-select_streams", "v:0", "-show_entries",
                             "stream=width,height,r_frame_rate,codec_name:stream_tags=alpha_mode:format=duration",
                             "-of", "default=noprint_wrappers=1", path});
    std::string probe, said;
    const int code = host::RunAndCapture(argv, &probe, error, {}, &said);
    if (code < 0) {
        *error = "cannot read " + what + " '" + path + "': " + *error + " (install ffmpeg, which brings ffprobe)";
        return nullptr;
    }
    std::map<std::string, std::string> fields;
    std::istringstream lines(probe);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    SourceInfo info;
    info.width = std::atoi(fields["width"].c_str());
    info.height = std::atoi(fields["height"].c_str());
    if (code != 0 || info.width <= 0 || info.height <= 0) {
        const std::string line = host::LastLine(said);
        *error = "cannot read " + what + " '" + path + "': ffprobe finds no video stream in it" +
                 (line.empty() ? std::string() : " (ffprobe: " + line + ")");
        return nullptr;
    }
    info.fps = ParseRate(fields["r_frame_rate"]);
    info.seconds = std::atof(fields["duration"].c_str());
    if (!std::isfinite(info.seconds) || info.seconds < 0.0) info.seconds = 0.0;
    info.description = what + " " + path + " " + std::to_string(info.width) + "x" + std::to_string(info.height);
    const bool alphaVp9 = fields["codec_name"] == "vp9" && fields["TAG:alpha_mode"] == "1";
    return std::make_unique<VideoSource>(path, info, alphaVp9, loop, inputFormat);
}

}  // namespace

std::unique_ptr<FrameSource> OpenVideoSource(const std::string& path, bool loop, std::string* error)
{
    return ProbeAndOpen(path, loop, {}, "video", error);
}

std::unique_ptr<FrameSource> OpenImageThroughFfmpeg(const std::string& path, std::string* error)
{
    return ProbeAndOpen(path, false, {}, "image", error);
}

std::unique_ptr<FrameSource> OpenCameraSource(const std::string& device, std::string* error)
{
    // A camera has no end and no length; its frames come at its own rate and ffmpeg's fps filter matches them
    // to the rate asked for.
    return ProbeAndOpen(device, false, {"-f", "v4l2"}, "camera", error);
}

}  // namespace vexa::tool
