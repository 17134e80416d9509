// ViewerOutput.cpp: snapshots, screenshots, MP4 recording and preset files.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "host/view/Presets.h"
#include "host/view/Viewer.h"

namespace vexa::view {

// Local time to the second, as year month day, a dash, then hour minute second. Two calls within
// one second give the same name.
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
    // processed_ is true only when a session exists and drew this frame, so the output read below
    // belongs to the current picture.
    if (!processed_) {
        Say(true, "no snapshot: the plug-in has drawn no picture");
        return;
    }
    tool::Image picture;
    tool::ReadOutput(*plugin_.Session(), &picture);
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
    // The window's alpha is not meant for viewing, so each fourth byte, starting at index 3, is
    // set to 255 in a copy and the kept pixels stay untouched.
    tool::Image opaque = windowPixels_;
    for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
    if (!tool::MakeParentFolder(path, &error) || !tool::WritePng(path, opaque, &error)) Say(true, error);
}

void Viewer::StartRecording(const std::string& path)
{
    // Starting a recording first finishes any recording already running.
    StopRecording();
    std::string error;
    if (tool::VideoFormatOf(path) == tool::VideoFormat::Unknown) {
        Say(true, "cannot tell the video format of '" + path + "'; use .mp4, .mov, .m4v, .webm or .gif");
        return;
    }
    // The recording takes the current picture size; ResizeTo ends it when that size changes.
    recording_ = OpenRecording(path, width_, height_, background_, &error);
    if (!recording_) Say(true, error);
}

void Viewer::RecordFrame()
{
    if (!recording_ || !processed_) return;
    tool::Image picture;
    tool::ReadOutput(*plugin_.Session(), &picture);
    std::string error;
    // Each frame is stamped with the presentation clock, so the file plays at the speed the window
    // showed.
    if (!recording_->Add(presentSeconds_, picture, &error)) {
        Say(true, error);
        std::string ignored;  // the first failure is the one to tell; Finish() deletes the broken file
        recording_->Finish(presentSeconds_, &ignored);
        recording_.reset();
    }
}

void Viewer::StopRecording()
{
    if (!recording_) return;
    std::string error;
    if (!recording_->Finish(OnScreenSeconds(), &error)) {
        Say(true, error);
    } else {
        char text[64];
        // The path can be long, so it is appended as a std::string after the fixed-size text.
        std::snprintf(text, sizeof text, "recorded %.3f s (%ld frames at %g fps) to ", recording_->Seconds(),
                      recording_->FileFrames(), Recording::kFileFps);
        Say(false, text + recording_->Path());
    }
    recording_.reset();
}

void Viewer::SavePreset(const std::string& path)
{
    std::string error;
    if (!plugin_.Session()) {
        Say(true, "no preset saved: no plug-in is running");
        return;
    }
    if (!tool::MakeParentFolder(path, &error)) {
        Say(true, error);
        return;
    }
    std::ofstream out(path, std::ios::binary);
    out << PresetToJson(plugin_.Session()->PluginName(), plugin_.Table(), plugin_.Values(), plugin_.Texts());
    // Flushing surfaces a failed write that the stream would otherwise only report later.
    if (!out.flush()) {
        Say(true, "cannot write the preset '" + path + "'");
        return;
    }
    presetsListedAt_ = -1e9;  // list the shelf again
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
    // Each assignment is applied on its own: a refused value is reported and counted, and the
    // others still load.
    for (const std::string& a : assignments) {
        if (!plugin_.Apply(a, &error)) {
            Say(true, "preset '" + path + "': " + error);
            ++refused;
        }
    }
    Say(false, "preset loaded from " + path +
                   (refused ? " (" + std::to_string(refused) + " values left out)" : std::string()));
}

std::vector<std::string> Viewer::ShippedPresetFolders() const
{
    // Beside the program (the release archive), else the source tree's (a build).
    std::vector<std::string> folders;
    std::error_code ec;
    // On Linux this link names the running program; if it cannot be read, only the source-tree
    // folder is offered.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) folders.push_back((self.parent_path() / "presets").string());
#ifdef VEXAVIEW_SOURCE_PRESETS
    folders.push_back(VEXAVIEW_SOURCE_PRESETS);
#endif
    return folders;
}

}  // namespace vexa::view
