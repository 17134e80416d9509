// Panels.cpp: the Dear ImGui interface: the panel (input, time and beat, parameters, output), the overlay
// with frame rate and GPU times, and the messages.
#include <glob.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "ffgl/GL.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "host/view/Viewer.h"

namespace vexa::view {
namespace {

std::vector<std::string> Cameras()
{
    std::vector<std::string> devices;
    glob_t found{};
    if (glob("/dev/video*", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) devices.push_back(found.gl_pathv[i]);
    }
    globfree(&found);
    return devices;
}

// "passes ms: stab 0.1 fields 2.3 ..." as a small table, two sections a line.
void DrawPassTimes(const std::string& line)
{
    if (line.empty()) {
        ImGui::TextUnformatted("sections: after 30 frames");
        return;
    }
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string name, ms;
    for (int i = 0; words >> name >> ms; ++i) {
        if (i % 2) ImGui::SameLine(150);
        ImGui::Text("%-6s %8s ms", name.c_str(), ms.c_str());
    }
}

void Tooltip(const std::string& text)
{
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
}

}  // namespace

void Viewer::DrawInterface()
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();

    const ImGuiIO& io = ImGui::GetIO();
    if (!io.WantCaptureKeyboard) {
        if (ImGui::IsKeyPressed(GLFW_KEY_SPACE)) transport_.SetPlaying(!transport_.Playing());
        if (ImGui::IsKeyPressed(GLFW_KEY_T)) transport_.Tap(glfwGetTime());
    }

    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(360, std::max(200.f, io.DisplaySize.y - 16)), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.82f);
    const std::string title = (session_ ? session_->PluginName() : std::string("no plug-in")) + "###panel";
    if (ImGui::Begin(title.c_str())) {
        ImGui::TextWrapped("%s", options_.pluginPath.c_str());
        if (!session_) ImGui::TextColored(ImVec4(1, 0.45f, 0.4f, 1), "%s", pluginState_.c_str());
        if (ImGui::Button("Reload plug-in")) ReloadPlugin("asked for");
        Tooltip("Loads the plug-in file again, keeping the values. A rebuilt file is loaded again by itself.");
        DrawInputSection();
        DrawTimeSection();
        DrawParameterSection();
        DrawOutputSection();
    }
    ImGui::End();
    DrawOverlay();
    DrawMessages();

    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Viewer::DrawInputSection()
{
    if (!ImGui::CollapsingHeader("Input", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::TextWrapped("Now: %s", source_ ? sourceText_.c_str() : "nothing");
    for (const char* demo : {"card", "figure", "debris"}) {
        ImGui::SameLine();
        if (ImGui::SmallButton(demo)) OpenDemo(demo);
    }
    ImGui::SetNextItemWidth(-60);
    const bool entered =
        ImGui::InputTextWithHint("##file", "picture or video file", &openPath_, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    if ((ImGui::Button("Open") || entered) && !openPath_.empty()) OpenFile(openPath_);
    if (ImGui::Button("Cameras")) cameras_ = Cameras();
    Tooltip("Looks for /dev/video* devices");
    for (const std::string& device : cameras_) {
        ImGui::SameLine();
        if (ImGui::SmallButton(device.c_str())) OpenCamera(device);
    }
    if (cameras_.empty()) {
        ImGui::SameLine();
        ImGui::TextDisabled("drop a file onto the window");
    }
}

void Viewer::DrawTimeSection()
{
    if (!ImGui::CollapsingHeader("Time and beat", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (ImGui::Button(transport_.Playing() ? "Pause" : "Play", ImVec2(60, 0)))
        transport_.SetPlaying(!transport_.Playing());
    Tooltip("Space");
    ImGui::SameLine();
    ImGui::Text("host time %.2f s", transport_.Seconds());
    const double loop = LoopSeconds();
    if (loop > 0.0) {
        float position = float(transport_.LoopPosition(loop));
        const bool scrubbable = clock_.DrivesProgress() || clock_.CurrentMode() == tool::LoopClock::Mode::Beat;
        ImGui::BeginDisabled(!scrubbable);
        ImGui::SetNextItemWidth(-70);
        if (ImGui::SliderFloat("loop", &position, 0.f, float(loop), "%.2f s")) transport_.ScrubLoop(loop, position);
        ImGui::EndDisabled();
        Tooltip(scrubbable ? "Scrubs host time inside the current loop"
                           : "Auto Loop runs on the plug-in's own clock; untick the box below to scrub");
    }
    float bpm = float(transport_.Bpm());
    ImGui::SetNextItemWidth(90);
    if (ImGui::InputFloat("BPM", &bpm, 1.f, 10.f, "%.1f")) transport_.SetBpm(bpm);
    ImGui::SameLine();
    if (ImGui::Button("Tap")) transport_.Tap(glfwGetTime());
    Tooltip("Tap tempo (key T): the tempo follows the last taps");
    ImGui::SameLine();
    const float phase = float(transport_.BarPhase());
    char beat[32];
    std::snprintf(beat, sizeof beat, "beat %d", 1 + int(phase * 4.f));
    ImGui::ProgressBar(phase, ImVec2(-1, 0), beat);
    bool ownClock = pluginClock_;
    if (ImGui::Checkbox("Auto Loop on the plug-in's own clock", &ownClock)) {
        pluginClock_ = ownClock;
        UpdateLoopClock();
    }
    Tooltip(
        "Off: the window plays Auto Loop from host time (Manual progress), so pause and scrub work.\n"
        "On: the plug-in's wall clock, as in a VJ host.");
}

void Viewer::DrawParameterSection()
{
    if (!ImGui::CollapsingHeader("Parameters", ImGuiTreeNodeFlags_DefaultOpen) || !session_) return;
    if (ImGui::Button("Reset all")) ResetAll();
    for (const host::ParamInfo& p : table_.Params()) {
        ImGui::PushID(int(p.index));
        if (ImGui::SmallButton("R")) ResetValue(p.index);
        Tooltip("Back to the default");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-110);
        const bool driven = clock_.DrivesProgress() && p.index == clock_.ProgressIndex();
        float& value = values_[p.index];
        bool changed = false;
        ImGui::BeginDisabled(driven);
        if (p.IsOption()) {
            int current = 0;
            for (size_t i = 0; i < p.elementValues.size(); ++i) {
                if (p.elementValues[i] == value) current = int(i);
            }
            if (ImGui::BeginCombo(p.displayName.c_str(), p.labels.empty() ? "" : p.labels[size_t(current)].c_str())) {
                for (size_t i = 0; i < p.labels.size(); ++i) {
                    if (ImGui::Selectable(p.labels[i].c_str(), int(i) == current)) {
                        value = p.elementValues[i];
                        changed = true;
                    }
                }
                ImGui::EndCombo();
            }
        } else if (p.type == ffgl::FF_TYPE_BOOLEAN || p.type == ffgl::FF_TYPE_EVENT) {
            bool on = value >= 0.5f;
            if (ImGui::Checkbox(p.displayName.c_str(), &on)) {
                value = on ? 1.f : 0.f;
                changed = true;
            }
        } else if (p.IsText()) {
            changed = ImGui::InputText(p.displayName.c_str(), &texts_[p.index], ImGuiInputTextFlags_EnterReturnsTrue);
        } else {
            const char* format = p.type == ffgl::FF_TYPE_INTEGER ? "%.0f" : "%.3f";
            changed = ImGui::SliderFloat(p.displayName.c_str(), &value, p.min, p.max, format);
            if (p.type == ffgl::FF_TYPE_INTEGER) value = std::round(value);
        }
        ImGui::EndDisabled();
        std::string tip = p.name + " (" + host::TypeName(p.type) + ")";
        if (p.IsOption()) {
            tip += ", default \"" + p.LabelOf(p.defaultValue) + "\"";
        } else if (!p.IsText()) {
            tip += ", " + host::FormatNumber(p.min) + " to " + host::FormatNumber(p.max) + ", default " +
                   host::FormatNumber(p.defaultValue) + "\nCtrl+click to type a value";
        }
        if (driven) tip += "\nplayed from host time while Auto Loop runs on the window's clock";
        Tooltip(tip);
        if (changed) {
            if (p.name == "Mode" || p.name == "Loop_Time") UpdateLoopClock();
            SendValue(p.index);
        }
        ImGui::PopID();
    }
}

void Viewer::DrawOutputSection()
{
    if (!ImGui::CollapsingHeader("Output", ImGuiTreeNodeFlags_DefaultOpen)) return;
    int choice = background_.checker ? 0 : 1;
    ImGui::Text("Under the picture:");
    ImGui::SameLine();
    if (ImGui::RadioButton("checker", &choice, 0)) background_.checker = true;
    ImGui::SameLine();
    if (ImGui::RadioButton("colour", &choice, 1)) background_.checker = false;
    if (!background_.checker) {
        float rgb[3] = {background_.colour.r / 255.f, background_.colour.g / 255.f, background_.colour.b / 255.f};
        ImGui::SameLine();
        if (ImGui::ColorEdit3("##colour", rgb, ImGuiColorEditFlags_NoInputs)) {
            background_.colour = tool::Colour8{uint8_t(std::lround(rgb[0] * 255)), uint8_t(std::lround(rgb[1] * 255)),
                                               uint8_t(std::lround(rgb[2] * 255)), 255};
        }
    }
    if (ImGui::Button("Snapshot PNG")) Snapshot(StampedName(".png"));
    Tooltip("The plug-in's picture, with its alpha, into the current folder");
    ImGui::SameLine();
    if (!recorder_) {
        if (ImGui::Button("Record MP4")) StartRecording(StampedName(".mp4"));
    } else {
        char label[64];
        std::snprintf(label, sizeof label, "Stop (%ld frames)", recordedFrames_);
        if (ImGui::Button(label)) StopRecording();
    }
    ImGui::SetNextItemWidth(-110);
    ImGui::InputText("##preset", &presetPath_);
    ImGui::SameLine();
    if (ImGui::Button("Save")) SavePreset(presetPath_);
    ImGui::SameLine();
    if (ImGui::Button("Load")) LoadPreset(presetPath_);
    bool passTimes = passTimes_;
    if (ImGui::Checkbox("Section times", &passTimes)) {
        SetPassTimes(passTimes);
        ReloadPlugin(passTimes ? "section times on" : "section times off");
    }
    Tooltip("The plug-in's own GPU time per section (FX_PASS_TIMES); loads the plug-in again");
    ImGui::SameLine();
    ImGui::Checkbox("Overlay", &showOverlay_);
}

void Viewer::DrawOverlay()
{
    if (!showOverlay_) return;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 8, 8), ImGuiCond_Always, ImVec2(1, 0));
    ImGui::SetNextWindowBgAlpha(0.55f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoMove;
    if (ImGui::Begin("##overlay", nullptr, flags)) {
        ImGui::Text("%dx%d  %.1f fps", width_, height_, fps_);
        ImGui::Text("process %.2f ms GPU", timer_.AverageMs());
        if (passTimes_) DrawPassTimes(tap_.LastPassTimes());
        if (recorder_) ImGui::TextColored(ImVec4(1, 0.3f, 0.3f, 1), "REC %s", recordPath_.c_str());
        if (stateFaultFrames_ > 0)
            ImGui::TextColored(ImVec4(1, 0.6f, 0.2f, 1), "GL state changed by the plug-in in %ld frames",
                               stateFaultFrames_);
    }
    ImGui::End();
}

void Viewer::DrawMessages()
{
    const double now = glfwGetTime();
    while (!messages_.empty() && !messages_.front().error && now - messages_.front().shownAt > 6.0)
        messages_.pop_front();
    if (messages_.empty()) return;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y - 8), ImGuiCond_Always, ImVec2(0.5f, 1));
    ImGui::SetNextWindowBgAlpha(0.8f);
    ImGui::SetNextWindowSizeConstraints(ImVec2(200, 0), ImVec2(io.DisplaySize.x * 0.7f, io.DisplaySize.y * 0.5f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##messages", nullptr, flags)) {
        for (const Message& m : messages_) {
            ImGui::PushTextWrapPos(io.DisplaySize.x * 0.65f);
            if (m.error) {
                ImGui::TextColored(ImVec4(1, 0.45f, 0.4f, 1), "%s", m.text.c_str());
            } else {
                ImGui::TextUnformatted(m.text.c_str());
            }
            ImGui::PopTextWrapPos();
        }
        if (ImGui::SmallButton("Dismiss")) messages_.clear();
    }
    ImGui::End();
}

}  // namespace vexa::view
