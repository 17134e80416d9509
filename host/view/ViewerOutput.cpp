// ViewerOutput.cpp: snapshots, screenshots, MP4 recording and preset files.
#include <ctime>
#include <fstream>

#include "host/view/Presets.h"
#include "host/view/Viewer.h"

namespace vexa::view {

std::string Viewer::StampedName(const char* extension) const
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    return std::string("vexaview-") + stamp + extension;
}

void Viewer::Snapshot(const std::string& path)
{
    std::string error;
    if (!processed_) {
        Say(true, "no snapshot: the plug-in has drawn no picture");
        return;
    }
    tool::Image picture;
    tool::ReadOutput(*session_, &picture);
    tool::Unpremultiply(picture);  // PNG stores straight alpha, as vexahost writes it
    if (!tool::MakeParentFolder(path, &error) || !tool::WritePng(path, picture, &error)) {
        Say(true, error);
        return;
    }
    Say(false, "snapshot written to " + path);
}

void Viewer::Screenshot(const std::string& path)
{
    std::string error;
    if (windowPixels_.Empty()) {
        Say(true, "no screenshot: no frame was drawn yet");
        return;
    }
    tool::Image opaque = windowPixels_;
    for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
    if (!tool::MakeParentFolder(path, &error) || !tool::WritePng(path, opaque, &error)) Say(true, error);
}

void Viewer::StartRecording(const std::string& path)
{
    StopRecording();
    std::string error;
    if (tool::VideoFormatOf(path) == tool::VideoFormat::Unknown) {
        Say(true, "cannot tell the video format of '" + path + "'; use .mp4, .mov, .m4v, .webm or .gif");
        return;
    }
    const double fps = script_.empty() ? 30.0 : options_.fps;
    recorder_ = tool::OpenVideo(path, width_, height_, fps, background_, false, &error);
    if (!recorder_) {
        Say(true, error);
        return;
    }
    recordPath_ = path;
    recordedFrames_ = 0;
}

void Viewer::StopRecording()
{
    if (!recorder_) return;
    std::string error;
    if (!recorder_->Finish(&error)) {
        Say(true, error);
    } else {
        Say(false, "recorded " + std::to_string(recordedFrames_) + " frames to " + recordPath_);
    }
    recorder_.reset();
}

void Viewer::SavePreset(const std::string& path)
{
    std::string error;
    if (!session_) {
        Say(true, "no preset saved: no plug-in is running");
        return;
    }
    if (!tool::MakeParentFolder(path, &error)) {
        Say(true, error);
        return;
    }
    std::ofstream out(path, std::ios::binary);
    out << PresetToJson(session_->PluginName(), table_, values_, texts_);
    if (!out.flush()) {
        Say(true, "cannot write the preset '" + path + "'");
        return;
    }
    Say(false, "preset saved to " + path);
}

void Viewer::LoadPreset(const std::string& path)
{
    std::string text, error;
    std::vector<std::string> assignments;
    if (!ReadTextFile(path, &text, &error)) {
        Say(true, error);
        return;
    }
    if (!PresetFromJson(text, &assignments, &error)) {
        Say(true, "the preset '" + path + "' cannot be read: " + error);
        return;
    }
    int refused = 0;
    for (const std::string& a : assignments) {
        if (!Apply(a, &error)) {
            Say(true, "preset '" + path + "': " + error);
            ++refused;
        }
    }
    Say(false, "preset loaded from " + path +
                   (refused ? " (" + std::to_string(refused) + " values left out)" : std::string()));
}

}  // namespace vexa::view
