// The input of the window's plug-in.
#include "host/view/InputFeed.h"

#include <glob.h>

#include <utility>

namespace vexa::view {

bool InputFeed::Use(std::unique_ptr<tool::FrameSource> source, Kind kind, const std::string& text, int width,
                    int height, double fps)
{
    std::string error;
    const tool::SourceInfo info = source->Info();
    // A source whose Info gives no positive rate takes the caller's `fps`; the rate chosen here is
    // kept for Restart.
    const double videoFps = info.fps > 0.0 ? info.fps : fps;  // videos are read at their own rate
    // Begin runs before any member changes, so on failure the current input is untouched and the
    // new source is destroyed on return.
    if (!source->Begin(width, height, videoFps, &error)) {
        say_(true, error);
        return false;
    }
    source_ = std::move(source);
    kind_ = kind;
    text_ = text;
    // The stored size is the source's own from Info, while Begin was given the picture size the
    // frames are read at.
    width_ = info.width;
    height_ = info.height;
    videoFps_ = videoFps;
    frame_ = tool::Image();
    sourceSeconds_ = -1.0;
    videoClock_ = 0.0;
    videoFrames_ = 0;
    return true;
}

void InputFeed::Restart(int width, int height)
{
    if (!source_) return;
    std::string error;
    // A failed restart drops the input entirely; the frame and video counters are reset either
    // way, so the next Next reads at once.
    if (!source_->Begin(width, height, videoFps_, &error)) {
        say_(true, error);
        source_.reset();
        kind_ = Kind::None;
    }
    frame_ = tool::Image();
    videoClock_ = 0.0;
    videoFrames_ = 0;
}

void InputFeed::Next(double dtSeconds, const Transport& transport)
{
    if (!source_) return;
    int reads = 0;
    switch (kind_) {
        case Kind::Demo:
            // A demo reads once per distinct host time, so a paused transport reads nothing after
            // its first frame.
            reads = (frame_.Empty() || transport.Seconds() != sourceSeconds_) ? 1 : 0;
            break;
        case Kind::Still:
            reads = frame_.Empty() ? 1 : 0;
            break;
        case Kind::Video:
        case Kind::Camera:
            // Frames follow host time at the video's rate while playing; a late frame is caught up, at most
            // three reads a frame.
            if (transport.Playing() && !frame_.Empty()) videoClock_ += dtSeconds;
            reads = frame_.Empty() ? 1 : 0;
            while (reads < 3 && videoClock_ + 1e-9 >= double(videoFrames_ + reads) / videoFps_) ++reads;
            break;
        case Kind::None:
            break;
    }
    std::string error;
    for (int i = 0; i < reads; ++i) {
        // On End or an error the source is dropped at once, and sourceSeconds_ is left as it was.
        const auto status = source_->Next(transport.Seconds(), &frame_, &error);
        if (status != tool::FrameSource::Status::Ok) {
            say_(true, status == tool::FrameSource::Status::End ? text_ + " ended" : error);
            source_.reset();
            kind_ = Kind::None;
            return;
        }
        // Counts every read, for each kind; only videos and cameras use the count.
        ++videoFrames_;
    }
    sourceSeconds_ = transport.Seconds();
}

void InputFeed::FindCameras()
{
    cameras_.clear();
    glob_t found{};
    // glob sorts its results, so devices are listed in name order; a non-zero result, such as no
    // match, leaves the list empty.
    if (glob("/dev/video*", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) cameras_.push_back(found.gl_pathv[i]);
    }
    globfree(&found);
    if (cameras_.empty()) {
        say_(false, "no camera found: there is no /dev/video* device (plug one in, then look again)");
    } else {
        say_(false, "cameras found: " + std::to_string(cameras_.size()) + "; click one to use it");
    }
}

}  // namespace vexa::view
