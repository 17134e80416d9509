// Panels.cpp: the Dear ImGui interface: the panel (input and file browser, time and beat, presets, output,
// parameters), the keys, the overlay with frame rate and GPU times, and the messages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "ffgl/GL.h"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "host/view/Hints.h"
#include "host/view/Viewer.h"

namespace vexa::view {
namespace {

// "passes ms: stab 0.1 fields 2.3 ..." as a small table, two sections a line.
void DrawPassTimes(const std::string& line)
{
    if (line.empty()) {
        ImGui::TextUnformatted("sections: after 30 frames");
        return;
    }
    // Everything after the first ':' is read as name and value pairs; with no ':' find gives npos,
    // npos + 1 wraps to 0, and the whole line is read.
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string name, ms;
    for (int i = 0; words >> name >> ms; ++i) {
        // Odd pairs go in a second column at x 150, so "stab 0.1 fields 2.3 light 0.4" shows stab
        // and fields on one line and light on the next.
        if (i % 2) ImGui::SameLine(150);
        ImGui::Text("%-6s %8s ms", name.c_str(), ms.c_str());
    }
}

void Tooltip(const std::string& text)
{
    // Empty text shows nothing, so callers pass a hint that may be "" without a check.
    if (!text.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
}

const char* const kKeysHelp =
    "Keys: H hides (and shows) the interface, F or F11 fullscreen, Esc leaves it, Space play/pause, T tap";

}  // namespace

void Viewer::Remember(const char* label)
{
    // Records the last drawn item's on-screen rectangle under its visible label, so a script can
    // find what to click by name.
    if (!ImGui::IsItemVisible()) return;  // scrolled or clipped away: a click could not reach it
    std::string visible = label;
    // Cuts the ID suffix, "##" or "###", so "Pause###play" is stored as "Pause"; a label without
    // one is kept whole.
    visible = visible.substr(0, visible.find("##"));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    clickables_.push_back(Clickable{visible, a.x, a.y, b.x, b.y});
}

bool Viewer::Button(const char* label)
{
    const bool pressed = ImGui::Button(label);
    Remember(label);
    return pressed;
}

void Viewer::ApplyInjectedInput()
{
    // After the window system's input (ImGui_ImplGlfw_NewFrame), before ImGui reads it (NewFrame).
    ImGuiIO& io = ImGui::GetIO();
    if (injected_.kind == Injected::Kind::Click) {
        io.MousePos = ImVec2(injected_.x, injected_.y);
        // A scripted click spans two frames: step 0 presses at (x, y), step 1 releases there; a
        // key is pressed and released the same way.
        io.MouseDown[0] = injected_.step == 0;
    } else if (injected_.kind == Injected::Kind::Key) {
        io.KeysDown[injected_.key] = injected_.step == 0;
    }
    // After the second frame the injection is cleared, so each one is applied exactly twice.
    if (injected_.kind != Injected::Kind::None && ++injected_.step > 1) injected_ = Injected{};
}

void Viewer::DrawInterface()
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ApplyInjectedInput();
    ImGui::NewFrame();
    // Only items drawn this frame are recorded; the list is copied to drawnClickables_ after
    // rendering, so lookups see the last complete frame, never one half-built.
    clickables_.clear();

    HandleKeys();
    if (!panelHidden_) {
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
        // The first height fills the display less 8 px margins, at least 200: a 720 px display
        // gives 704.
        ImGui::SetNextWindowSize(ImVec2(360, std::max(200.f, io.DisplaySize.y - 16)), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowBgAlpha(0.82f);
        // The part after "###" keeps the window's ID fixed while its title follows the plug-in's
        // name, so the window keeps its place and size.
        const std::string title =
            (plugin_.Session() ? plugin_.Session()->PluginName() : std::string("no plug-in")) + "###panel";
        if (ImGui::Begin(title.c_str())) {
            ImGui::TextWrapped("%s", options_.pluginPath.c_str());
            if (!plugin_.Session()) ImGui::TextColored(ImVec4(1, 0.45f, 0.4f, 1), "%s", plugin_.State().c_str());
            if (Button("Reload plug-in")) ReloadPlugin("asked for");
            Tooltip("Loads the plug-in file again, keeping the values. A rebuilt file is loaded again by itself.");
            ImGui::PushTextWrapPos(0.f);
            ImGui::TextDisabled("%s", kKeysHelp);
            ImGui::PopTextWrapPos();
            DrawInputSection();
            DrawTimeSection();
            DrawOutputSection();
            DrawPresetSection();
            DrawParameterSection();
        }
        // End is called whatever Begin returned, as Dear ImGui requires for windows.
        ImGui::End();
        // The browser, overlay and messages go with the panel, so H hides all of them.
        DrawFileBrowser();
        DrawOverlay();
        DrawMessages();
    }

    // Rendering runs even with the panel hidden, so the frame started above is always finished.
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    drawnClickables_ = clickables_;
}

void Viewer::HandleKeys()
{
    // While a text field has the keyboard, letters and Space go to it, not to these shortcuts.
    if (ImGui::GetIO().WantCaptureKeyboard) return;  // typing into a field
    if (ImGui::IsKeyPressed(GLFW_KEY_SPACE)) transport_.SetPlaying(!transport_.Playing());
    // While script_ is non-empty, taps use tapClock_ instead of the wall clock.
    if (ImGui::IsKeyPressed(GLFW_KEY_T)) transport_.Tap(script_.empty() ? glfwGetTime() : tapClock_);
    if (ImGui::IsKeyPressed(GLFW_KEY_H)) panelHidden_ = !panelHidden_;
    if (ImGui::IsKeyPressed(GLFW_KEY_F) || ImGui::IsKeyPressed(GLFW_KEY_F11)) ToggleFullscreen();
    // Esc only leaves fullscreen; in a window it does nothing.
    if (ImGui::IsKeyPressed(GLFW_KEY_ESCAPE) && window_.Fullscreen()) ToggleFullscreen();
}

void Viewer::DrawInputSection()
{
    const bool open = ImGui::CollapsingHeader("Input", ImGuiTreeNodeFlags_DefaultOpen);
    // Recorded whether open or folded, so a script can unfold it too.
    Remember("Input");  // a script folds it with a click
    if (!open) return;
    ImGui::TextWrapped("Now: %s", input_.Active() ? input_.Text().c_str() : "nothing");
    for (const char* demo : {"card", "figure", "debris"}) {
        if (ImGui::SmallButton(demo)) OpenDemo(demo);
        Remember(demo);
        // Each demo button and the button after them share one row.
        ImGui::SameLine();
    }
    if (Button("Open file...")) {
        browserOpen_ = true;
        // Clearing the entries makes DrawFileBrowser list the folder again when it next draws.
        browserEntries_.clear();  // listed again
    }
    Tooltip("Pictures, videos and presets, picked from the folders; or drop a file onto the window");
    if (Button("Cameras")) input_.FindCameras();
    Tooltip("Looks for cameras (/dev/video* devices)");
    // The device buttons follow the Cameras button on its row.
    for (const std::string& device : input_.Cameras()) {
        ImGui::SameLine();
        if (ImGui::SmallButton(device.c_str())) OpenCamera(device);
        Remember(device.c_str());
    }
}

void Viewer::DrawFileBrowser()
{
    if (!browserOpen_) return;
    // The browser starts in the process's working folder.
    if (browserFolder_.empty()) browserFolder_ = std::filesystem::current_path().string();
    // A folder is listed only while both entries and error are empty; after a failed listing the
    // error stays and it is not tried again until another folder is entered, and partial entries
    // from a failure are discarded.
    if (browserEntries_.empty() && browserError_.empty()) {
        if (!ListFolder(browserFolder_, &browserEntries_, &browserError_)) browserEntries_.clear();
    }
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(std::min(376.f, io.DisplaySize.x * 0.5f), 8), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(320, std::max(160.f, io.DisplaySize.y * 0.6f)), ImGuiCond_FirstUseEver);
    // Passing &browserOpen_ gives the window a close button that sets it false.
    if (ImGui::Begin("Open a picture, video or preset###browser", &browserOpen_)) {
        ImGui::TextWrapped("%s", browserFolder_.c_str());
        std::string enter;
        // A folder to enter is only noted here and switched to after the loop, because clearing
        // browserEntries_ inside it would pull the vector from under the loop.
        if (ImGui::Selectable("../")) enter = ParentFolder(browserFolder_);
        Remember("../");
        if (!browserError_.empty()) ImGui::TextColored(ImVec4(1, 0.45f, 0.4f, 1), "%s", browserError_.c_str());
        // Indexed by the numeric FileKind; an empty name shows no tag.
        static const char* const kKindNames[] = {"", "picture", "video", "preset", ""};
        for (const FolderEntry& e : browserEntries_) {
            const std::string label = e.kind == FileKind::Folder ? e.name + "/" : e.name;
            const std::string path = (std::filesystem::path(browserFolder_) / e.name).string();
            if (ImGui::Selectable(label.c_str())) {
                if (e.kind == FileKind::Folder) {
                    enter = path;
                } else if (e.kind == FileKind::Preset) {
                    LoadPreset(path);
                    browserOpen_ = false;  // picked: the browser goes, as a file dialog does
                } else {
                    OpenFile(path);
                    browserOpen_ = false;
                }
            }
            Remember(label.c_str());
            if (e.kind != FileKind::Folder) {
                // The kind tag sits 70 px in from the window's right edge.
                ImGui::SameLine(ImGui::GetWindowWidth() - 70);
                ImGui::TextDisabled("%s", kKindNames[int(e.kind)]);
            }
        }
        if (browserEntries_.empty() && browserError_.empty())
            ImGui::TextDisabled("no pictures, videos or presets here");
        if (!enter.empty()) {
            browserFolder_ = enter;
            browserEntries_.clear();
            browserError_.clear();
        }
    }
    ImGui::End();
}

void Viewer::DrawTimeSection()
{
    const bool open = ImGui::CollapsingHeader("Time and beat", ImGuiTreeNodeFlags_DefaultOpen);
    Remember("Time and beat");  // a script folds it with a click
    if (!open) return;
    // "###play" keeps the same ID whether the label reads Pause or Play, so a click that spans the
    // change still lands.
    if (Button(transport_.Playing() ? "Pause###play" : "Play###play")) transport_.SetPlaying(!transport_.Playing());
    Tooltip("Space");
    ImGui::SameLine();
    ImGui::Text("host time %.2f s", transport_.Seconds());
    const double loop = LoopSeconds();
    // The loop slider appears only when there is a loop length.
    if (loop > 0.0) {
        float position = float(transport_.LoopPosition(loop));
        // Scrubbing moves host time, so it is offered only when host time drives the picture: the
        // clock driving Progress, or Beat mode.
        const bool scrubbable =
            plugin_.Clock().DrivesProgress() || plugin_.Clock().CurrentMode() == tool::LoopClock::Mode::Beat;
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
    if (Button("Tap")) transport_.Tap(script_.empty() ? glfwGetTime() : tapClock_);
    Tooltip("Tap tempo (key T): the tempo follows the last taps");
    ImGui::SameLine();
    const float phase = float(transport_.BarPhase());
    char beat[32];
    // Phase runs over one bar of four beats: phase 0.6 gives int(2.4) = 2, shown as "beat 3".
    std::snprintf(beat, sizeof beat, "beat %d", 1 + int(phase * 4.f));
    ImGui::ProgressBar(phase, ImVec2(-1, 0), beat);
    bool ownClock = plugin_.PluginClock();
    if (ImGui::Checkbox("Auto Loop on the plug-in's own clock", &ownClock)) {
        plugin_.SetPluginClock(ownClock);
        // Which clock runs Auto Loop changes, so the loop clock is brought up to date at once.
        plugin_.UpdateLoopClock();
    }
    Remember("Auto Loop on the plug-in's own clock");
    Tooltip(
        "Off: the window plays Auto Loop from host time (Manual progress), so pause and scrub work.\n"
        "On: the plug-in's wall clock, as in a VJ host.");
}

void Viewer::DrawPresetSection()
{
    const bool open = ImGui::CollapsingHeader("Presets", ImGuiTreeNodeFlags_DefaultOpen);
    Remember("Presets");  // a script folds it with a click
    if (!open) return;
    const std::string userFolder = UserPresetFolder();
    const double now = glfwGetTime();
    // Listing at most once a second rather than every frame.
    if (now - presetsListedAt_ > 1.0) {  // files other programs add show up within a second
        presets_ = ListPresets(userFolder, ShippedPresetFolders());
        presetsListedAt_ = now;
    }
    // The list is 1 to 6 rows of 20 px plus 6: 3 presets give 66 px, 10 give 126 and scroll.
    ImGui::BeginChild("##presetlist", ImVec2(0, std::min(6, std::max(1, int(presets_.size()))) * 20.f + 6), true);
    for (const PresetFile& p : presets_) {
        const std::string label = p.name + (p.shipped ? "  (shipped)" : "");
        if (ImGui::Selectable(label.c_str(), p.name == presetName_)) {
            LoadPreset(p.path);
            // The name field then holds the loaded preset, so Save offers to overwrite it.
            presetName_ = p.name;
        }
        Remember(label.c_str());
        Tooltip(p.path);
    }
    if (presets_.empty()) ImGui::TextDisabled("no presets yet");
    ImGui::EndChild();
    ImGui::SetNextItemWidth(-60);
    ImGui::InputText("##presetname", &presetName_);
    ImGui::SameLine();
    if (Button("Save")) {
        const std::string file = PresetFileName(presetName_);
        // The folder is checked first, so with no folder the name is not judged.
        if (userFolder.empty() || file.empty()) {
            Say(true, userFolder.empty() ? "no preset folder: neither XDG_CONFIG_HOME nor HOME is set"
                                         : "a preset name may not be empty, start with a dot or hold a slash");
        } else {
            const std::string path = (std::filesystem::path(userFolder) / file).string();
            std::error_code ec;
            // An existing file waits for the Overwrite button, its path kept in overwritePath_; if
            // the check fails, exists gives false and the preset is saved directly.
            if (std::filesystem::exists(path, ec)) {
                overwritePath_ = path;
                ImGui::OpenPopup("Overwrite the preset?");
            } else {
                SavePreset(path);
            }
        }
    }
    Tooltip("Saves every value as a preset of this name in " + (userFolder.empty() ? "(no folder)" : userFolder));
    // The popup is found by the same title OpenPopup used.
    if (ImGui::BeginPopupModal("Overwrite the preset?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("A preset called \"%s\" exists.", presetName_.c_str());
        if (Button("Overwrite")) {
            SavePreset(overwritePath_);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (Button("Cancel")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

void Viewer::DrawOutputSection()
{
    const bool open = ImGui::CollapsingHeader("Output", ImGuiTreeNodeFlags_DefaultOpen);
    Remember("Output");  // a script folds it with a click
    if (!open) return;
    // choice mirrors the flag; a radio click writes it back.
    int choice = background_.checker ? 0 : 1;
    ImGui::Text("Under the picture:");
    ImGui::SameLine();
    if (ImGui::RadioButton("checker", &choice, 0)) background_.checker = true;
    ImGui::SameLine();
    if (ImGui::RadioButton("colour", &choice, 1)) background_.checker = false;
    if (!background_.checker) {
        // The colour is stored as 0 to 255 and edited as 0 to 1; lround converts back, 0.5 giving
        // 128, with alpha fixed at 255.
        float rgb[3] = {background_.colour.r / 255.f, background_.colour.g / 255.f, background_.colour.b / 255.f};
        ImGui::SameLine();
        if (ImGui::ColorEdit3("##colour", rgb, ImGuiColorEditFlags_NoInputs)) {
            background_.colour = tool::Colour8{uint8_t(std::lround(rgb[0] * 255)), uint8_t(std::lround(rgb[1] * 255)),
                                               uint8_t(std::lround(rgb[2] * 255)), 255};
        }
    }
    if (Button("Snapshot PNG")) Snapshot(StampedName(".png"));
    Tooltip("The plug-in's picture, with its alpha, into the current folder");
    ImGui::SameLine();
    if (!recording_) {
        if (Button("Record MP4###record")) StartRecording(StampedName(".mp4"));
        Tooltip("Records the plug-in's picture at the speed the window shows it, into the current folder");
    } else {
        // The label changes every frame; the part after ### keeps the button the same one for Dear ImGui, so a
        // click that spans frames lands.
        char label[96];
        std::snprintf(label, sizeof label, "Stop (%.1f s)###record", recording_->Seconds());
        // The path is copied before the button, so the tooltip after it does not read through
        // recording_ once StopRecording has run.
        const std::string path = recording_->Path();
        if (Button(label)) StopRecording();
        Tooltip(path);
    }
    bool passTimes = plugin_.PassTimes();
    if (ImGui::Checkbox("Section times", &passTimes)) {
        plugin_.SetPassTimes(passTimes);
        // Section timing is picked when the plug-in loads, so the change needs a reload to take
        // effect.
        ReloadPlugin(passTimes ? "section times on" : "section times off");
    }
    Tooltip("The plug-in's own GPU time per section (FX_PASS_TIMES); loads the plug-in again");
    ImGui::SameLine();
    ImGui::Checkbox("Overlay", &showOverlay_);
}

void Viewer::DrawParameterSection()
{
    const bool open = ImGui::CollapsingHeader("Parameters", ImGuiTreeNodeFlags_DefaultOpen);
    // Recorded before the early return, so a script can unfold the section with no plug-in loaded.
    Remember("Parameters");
    if (!open || !plugin_.Session()) return;
    if (Button("Reset all")) plugin_.ResetAll();
    const host::ParamTable& table = plugin_.Table();
    const tool::LoopClock& clock = plugin_.Clock();
    std::vector<float>& values = plugin_.Values();
    std::vector<std::string>& texts = plugin_.Texts();
    for (const host::ParamInfo& p : table.Params()) {
        // The parameter's index makes each row's IDs distinct, since every row has an "R" button
        // with the same label.
        ImGui::PushID(int(p.index));
        if (ImGui::SmallButton("R")) plugin_.ResetValue(p.index);
        Tooltip("Back to the default");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-110);
        // A Progress value written by the loop clock is shown disabled, and no idle reason is
        // looked up for it.
        const bool driven = clock.DrivesProgress() && p.index == clock.ProgressIndex();
        const std::string idle = driven ? "" : IdleReason(table, values, p.index);
        // A parameter that does nothing now is dimmed but stays editable, so a look can be set up first.
        if (!idle.empty()) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.45f);
        float& value = values[p.index];
        bool changed = false;
        std::string hovered;  // the option under the mouse in an open list
        ImGui::BeginDisabled(driven);
        if (p.IsOption()) {
            int current = 0;
            // The last option whose value equals the stored one exactly wins; with no match the
            // first label is shown.
            for (size_t i = 0; i < p.elementValues.size(); ++i) {
                if (p.elementValues[i] == value) current = int(i);
            }
            const std::string shown = p.labels.empty() ? "" : p.labels[size_t(current)];
            if (ImGui::BeginCombo(p.displayName.c_str(), shown.c_str())) {
                for (size_t i = 0; i < p.labels.size(); ++i) {
                    if (ImGui::Selectable(p.labels[i].c_str(), int(i) == current)) {
                        value = p.elementValues[i];
                        changed = true;
                    }
                    Tooltip(OptionHint(p.name, p.labels[i]));
                }
                ImGui::EndCombo();
            }
            // The hint of the option currently shown is added to the row's tooltip.
            hovered = OptionHint(p.name, shown);
        } else if (p.type == ffgl::FF_TYPE_BOOLEAN || p.type == ffgl::FF_TYPE_EVENT) {
            // Booleans and events are stored as 0 or 1; a stored value of 0.5 or more reads as on.
            bool on = value >= 0.5f;
            if (ImGui::Checkbox(p.displayName.c_str(), &on)) {
                value = on ? 1.f : 0.f;
                changed = true;
            }
        } else if (p.IsText()) {
            // Text counts as changed only when Enter is pressed, so it is not sent on every
            // keystroke.
            changed = ImGui::InputText(p.displayName.c_str(), &texts[p.index], ImGuiInputTextFlags_EnterReturnsTrue);
        } else {
            const char* format = p.type == ffgl::FF_TYPE_INTEGER ? "%.0f" : "%.3f";
            changed = ImGui::SliderFloat(p.displayName.c_str(), &value, p.min, p.max, format);
            // Integer values are rounded every frame the slider is drawn, so a dragged 3.6 is kept
            // and sent as 4.
            if (p.type == ffgl::FF_TYPE_INTEGER) value = std::round(value);
        }
        ImGui::EndDisabled();
        if (!idle.empty()) ImGui::PopStyleVar();
        std::string tip = p.name + " (" + host::TypeName(p.type) + ")";
        if (p.IsOption()) {
            tip += ", default \"" + p.LabelOf(p.defaultValue) + "\"";
        } else if (!p.IsText()) {
            tip += ", " + host::FormatNumber(p.min) + " to " + host::FormatNumber(p.max) + ", default " +
                   host::FormatNumber(p.defaultValue) + "\nCtrl+click to type a value";
        }
        if (!hovered.empty()) tip += "\n" + hovered;
        if (!idle.empty()) tip += "\nNow it " + idle + ".";
        if (driven) tip += "\nplayed from host time while Auto Loop runs on the window's clock";
        Tooltip(tip);
        if (changed) {
            // Mode and Loop_Time decide the loop clock, so it is updated before the value is sent.
            if (p.name == "Mode" || p.name == "Loop_Time") plugin_.UpdateLoopClock();
            plugin_.SendValue(p.index);
        }
        ImGui::PopID();
    }
}

void Viewer::DrawOverlay()
{
    if (!showOverlay_) return;
    const ImGuiIO& io = ImGui::GetIO();
    // Pivot (1, 0) pins the overlay's top-right corner 8 px from the display's top-right.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 8, 8), ImGuiCond_Always, ImVec2(1, 0));
    ImGui::SetNextWindowBgAlpha(0.55f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoMove;
    if (ImGui::Begin("##overlay", nullptr, flags)) {
        ImGui::Text("%dx%d  %.1f fps", width_, height_, fps_);
        // Reading the average also collects the timer's finished queries.
        ImGui::Text("process %.2f ms GPU", timer_.AverageMs());
        if (plugin_.PassTimes()) DrawPassTimes(plugin_.Tap().LastPassTimes());
        if (recording_) ImGui::TextColored(ImVec4(1, 0.3f, 0.3f, 1), "REC %s", recording_->Path().c_str());
        if (stateFaultFrames_ > 0)
            ImGui::TextColored(ImVec4(1, 0.6f, 0.2f, 1), "GL state changed by the plug-in in %ld frames",
                               stateFaultFrames_);
    }
    ImGui::End();
}

void Viewer::DrawMessages()
{
    const double now = glfwGetTime();
    // Only non-error messages expire, after 6 s; the loop stops at the first error or fresh
    // message, so an old message queued behind an error stays until that error is dismissed.
    while (!messages_.empty() && !messages_.front().error && now - messages_.front().shownAt > 6.0)
        messages_.pop_front();
    if (messages_.empty()) return;
    const ImGuiIO& io = ImGui::GetIO();
    // Pivot (0.5, 1) centres the box horizontally with its bottom 8 px above the display's bottom
    // edge.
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
        // Dismiss clears every message, errors included.
        if (ImGui::SmallButton("Dismiss")) messages_.clear();
        Remember("Dismiss");
    }
    ImGui::End();
}

}  // namespace vexa::view
