// Recording.cpp: the file's clock against the presentation clock.
#include "host/view/Recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace vexa::view {

Recording::Recording(std::unique_ptr<tool::FrameWriter> writer, std::string path, double fileFps)
    : writer_(std::move(writer)), path_(std::move(path)), fileFps_(fileFps)
{
}

long Recording::SlotsBefore(double seconds) const
{
    // Slot k is at k / fps; a frame presented exactly on a slot's time (up to rounding) shows in that slot.
    return long(std::ceil((seconds - first_) * fileFps_ - 1e-6));
}

bool Recording::WritePending(long untilSlot, std::string* error)
{
    for (; written_ < untilSlot; ++written_) {
        if (!writer_->Write(written_, double(written_) / fileFps_, pending_, error)) return false;
    }
    return true;
}

bool Recording::Add(double seconds, const tool::Image& premultiplied, std::string* error)
{
    if (added_ == 0) {
        first_ = seconds;
    } else if (!WritePending(SlotsBefore(seconds), error)) {
        return false;
    }
    pending_ = premultiplied;
    last_ = seconds;
    ++added_;
    return true;
}

bool Recording::Finish(double seconds, std::string* error)
{
    bool ok = true;
    if (added_ == 0) {
        *error = "nothing was recorded to '" + path_ + "': no frame was drawn while recording";
        ok = false;
    } else {
        last_ = seconds > last_ ? seconds : last_;
        // A recording shorter than one slot still keeps the frame it has.
        ok = WritePending(std::max(SlotsBefore(last_), 1L), error);
    }
    std::string finishError;
    if (!writer_->Finish(&finishError) && ok) {
        *error = finishError;
        ok = false;
    }
    if (!ok) std::remove(path_.c_str());
    return ok;
}

std::unique_ptr<Recording> OpenRecording(const std::string& path, int width, int height,
                                         const tool::Background& background, std::string* error)
{
    auto writer = tool::OpenVideo(path, width, height, Recording::kFileFps, background, false, error);
    if (!writer) return nullptr;
    return std::make_unique<Recording>(std::move(writer), path);
}

}  // namespace vexa::view
