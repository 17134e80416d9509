// Recording.h: a video of the plug-in's picture at real speed. The window draws frames when it can, at whatever
// rate that is; the file has a fixed rate (kFileFps). Each drawn frame is on screen from the time it was
// presented until the next one is, so every slot of the file's clock gets the frame that was on screen at that
// slot's time: a frame that stayed up longer than a slot is repeated, one that was up for less is skipped.
// The file therefore lasts as long as the frames were on screen, however fast the window drew them.
#pragma once
#include <memory>
#include <string>

#include "host/tool/FrameWriter.h"
#include "host/tool/Image.h"

namespace vexa::view {

class Recording {
public:
    static constexpr double kFileFps = 30.0;

    // Takes over an open writer whose file has `fileFps` frames a second; `path` is for messages.
    Recording(std::unique_ptr<tool::FrameWriter> writer, std::string path, double fileFps = kFileFps);

    // A frame presented at `seconds` on the presentation clock (any origin: the first frame starts the
    // recording). Times must not run backwards. False with `error` when the writer fails.
    bool Add(double seconds, const tool::Image& premultiplied, std::string* error);
    // Ends the recording at `seconds`, when the last frame stopped being shown, and completes the file. False
    // with `error` when the writer fails or no frame was added; the file is then deleted, so an empty or
    // broken recording is never left behind.
    bool Finish(double seconds, std::string* error);

    const std::string& Path() const { return path_; }
    long FramesAdded() const { return added_; }
    long FileFrames() const { return written_; }
    // Length of what has been recorded so far, from the first frame to the last frame's presentation.
    double Seconds() const { return added_ ? last_ - first_ : 0.0; }

private:
    // File slots whose time lies before `seconds` (since the first frame).
    long SlotsBefore(double seconds) const;
    bool WritePending(long untilSlot, std::string* error);

    std::unique_ptr<tool::FrameWriter> writer_;
    std::string path_;
    double fileFps_;
    tool::Image pending_;  // the frame on screen since last_
    double first_ = 0.0, last_ = 0.0;
    long added_ = 0, written_ = 0;
};

// Opens a recording of width x height frames to `path` (.mp4, .mov, .m4v, .webm or .gif), laid over
// `background` where transparent (WebM keeps its alpha). Null with `error`.
std::unique_ptr<Recording> OpenRecording(const std::string& path, int width, int height,
                                         const tool::Background& background, std::string* error);

}  // namespace vexa::view
