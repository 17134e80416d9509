// The plug-in's life in the window and the host's copy of its values.
#include "host/view/PluginValues.h"

#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "host/tool/ImageFrames.h"
#include "host/view/Presets.h"

namespace vexa::view {

// The --set assignments start out as pending_, so the first Load() applies them.
PluginValues::PluginValues(std::string pluginPath, bool verbose, bool pluginClock, std::vector<std::string> assignments,
                           SayFunction say)
    : pluginPath_(std::move(pluginPath)),
      verbose_(verbose),
      say_(std::move(say)),
      pending_(std::move(assignments)),
      pluginClock_(pluginClock)
{
}

void PluginValues::Load(int width, int height, std::string copy)
{
    std::string error;
    // A caller that already holds a checked copy (ChangedFile()) skips making a second one; the
    // busy flag is not needed here.
    if (copy.empty()) {
        bool busy = false;
        copy = copies_.Copy(pluginPath_, &error, &busy);
    }
    std::vector<std::string> assignments, kept;
    // Swapping empties pending_ and kept_ for this load. On failure they are put back, so nothing
    // the user asked for is lost.
    std::swap(assignments, pending_);
    std::swap(kept, kept_);
    auto session = std::make_unique<host::HostSession>();
    session->SetHostName("vexaview");
    session->UseCurrentContext();
    // The chain stops at the first failure; with an empty copy, Open is skipped and `error` keeps
    // Copy()'s message. A width or height of 0 becomes 1.
    const bool ok = !copy.empty() && session->Open(copy, verbose_, &error) &&
                    tool::CreateSurfaces(*session, std::max(width, 1), std::max(height, 1), 0, 0, &error) &&
                    session->Instantiate(&error);
    if (!ok) {
        // Messages name the user's file, not the private copy.
        for (size_t at; !copy.empty() && (at = error.find(copy)) != std::string::npos;)
            error.replace(at, copy.size(), pluginPath_);
        // When no copy could be made, the message comes from Copy() and gets the "cannot load the
        // plug-in" prefix unless it already starts with it.
        if (error.rfind("cannot load the plug-in", 0) != 0 && copy.empty()) error = "cannot load the plug-in: " + error;
        state_ = error;
        pending_ = assignments;  // tried again at the next load
        kept_ = kept;
        // Clears the table and values so that nothing from the previous plug-in is shown or sent
        // without a session.
        table_ = host::ParamTable();
        values_.clear();
        texts_.clear();
        session.reset();
        // Remove("") does nothing, which covers the case where no copy was made.
        copies_.Remove(copy);
        say_(true, error);
        return;
    }
    session_ = std::move(session);
    loadedCopy_ = copy;
    table_ = session_->Params();
    state_ = "running";
    values_.clear();
    texts_.clear();
    for (const host::ParamInfo& p : table_.Params()) {
        const auto& lib = session_->Library();
        // A text parameter holds 0 in values_, and a number holds "" in texts_, so both vectors
        // get one entry per parameter.
        values_.push_back(p.IsText() ? 0.f : lib.GetParameter(session_->Instance(), p.index));
        texts_.push_back(p.IsText() ? lib.GetParameterText(session_->Instance(), p.index).value_or("") : "");
    }
    // The previous plug-in's values where this one has them (a rebuilt plug-in may have renamed some), then
    // what was asked for on the command line.
    std::string dropped;
    // Earlier values go first and the command-line assignments after, so a --set value wins over a
    // kept one. A kept "Speed=2" that no longer resolves is reported as "Speed".
    for (const std::string& a : kept) {
        if (!Apply(a, &error)) dropped += (dropped.empty() ? "" : ", ") + a.substr(0, a.find('='));
    }
    if (!dropped.empty()) say_(false, "not kept (the plug-in has no such value now): " + dropped);
    for (const std::string& a : assignments) {
        if (!Apply(a, &error)) say_(true, error);
    }
    // The loop clock is set up only after all values are in, then every value is sent once.
    UpdateLoopClock();
    for (uint32_t i = 0; i < values_.size(); ++i) SendValue(i);
}

void PluginValues::Unload()
{
    if (!session_) return;  // nothing loaded: what is pending stays pending
    kept_.clear();
    // Stored as Name=Value texts, so the next load matches them by name and not by index.
    for (const host::ParamInfo& p : table_.Params())
        kept_.push_back(AssignmentText(p, values_[p.index], texts_[p.index]));
    // The session is released before its copy is deleted.
    session_.reset();
    copies_.Remove(loadedCopy_);
    loadedCopy_.clear();
}

bool PluginValues::Resize(int width, int height)
{
    // With no plug-in loaded there is nothing to resize, and that counts as success.
    if (!session_) return true;
    std::string error;
    if (session_->ResizeSurfaces(width, height, &error)) return true;
    say_(true, error);
    Unload();
    state_ = error;
    return false;
}

std::string PluginValues::ChangedFile()
{
    if (!watch_.Check()) return std::string();
    std::string error;
    bool busy = false;
    const std::string copy = copies_.Copy(pluginPath_, &error, &busy);
    // A busy result is not accepted, so the next Check() reports the file again. The note is said
    // only when its text differs from the last one.
    if (copy.empty() && busy) {
        // A linker or a copy is still writing it: the running plug-in stays until the file is whole.
        if (error != lastBusyNote_) say_(false, error + "; it is loaded once it is complete");
        lastBusyNote_ = error;
        return std::string();  // not accepted: looked at again at the next check
    }
    lastBusyNote_.clear();
    watch_.Accept();
    // A failure that is not "busy" is accepted, so the same broken file is not retried until it
    // changes again.
    if (copy.empty()) say_(false, error + "; the running plug-in stays until the file is back");
    return copy;
}

void PluginValues::SetPassTimes(bool on)
{
    // The plug-in reads FX_PASS_TIMES when its library is loaded.
    std::string error;
    // The tap must start before the variable is set; if it cannot start, the switch stays as it
    // was.
    if (on && !tap_.Start(&error)) {
        say_(true, error);
        return;
    }
    if (on) {
        // Takes effect only for libraries loaded after this, not for the plug-in already running.
        setenv("FX_PASS_TIMES", "1", 1);
    } else {
        unsetenv("FX_PASS_TIMES");
        tap_.Stop();
    }
    passTimes_ = on;
}

bool PluginValues::Apply(const std::string& assignment, std::string* error)
{
    if (!session_) {
        *error = "no plug-in is running to take '" + assignment + "'";
        return false;
    }
    host::Assignment a;
    if (!table_.Resolve(assignment, &a, error)) return false;
    if (a.isText) {
        texts_[a.index] = a.text;
    } else {
        values_[a.index] = a.value;
    }
    const host::ParamInfo& p = table_.Params()[a.index];
    // These two parameters decide how the loop clock works, so a change to either rebuilds it.
    if (p.name == "Mode" || p.name == "Loop_Time") UpdateLoopClock();
    SendValue(a.index);
    return true;
}

void PluginValues::SendValue(uint32_t index)
{
    if (!session_ || index >= values_.size()) return;
    const host::ParamInfo& p = table_.Params()[index];
    bool accepted = true;
    if (p.IsText()) {
        accepted = session_->SetText(index, texts_[index]);
    } else if (clock_.DrivesProgress() && index == clock_.ModeIndex()) {
        accepted = session_->SetValue(index, clock_.ManualValue());
    } else if (clock_.DrivesProgress() && index == clock_.ProgressIndex()) {
        return;  // sent every frame from host time
    } else {
        accepted = session_->SetValue(index, values_[index]);
    }
    if (!accepted) say_(true, "the plug-in refused the value for " + p.name);
}

void PluginValues::ResetValue(uint32_t index)
{
    if (index >= values_.size()) return;
    const host::ParamInfo& p = table_.Params()[index];
    // Both the value and the text go back to their defaults, whatever the parameter's type.
    values_[index] = p.defaultValue;
    texts_[index] = p.defaultText;
    if (p.name == "Mode" || p.name == "Loop_Time") UpdateLoopClock();
    SendValue(index);
}

void PluginValues::ResetAll()
{
    for (uint32_t i = 0; i < values_.size(); ++i) ResetValue(i);
}

void PluginValues::UpdateLoopClock()
{
    const host::ParamInfo* mode = table_.Find("Mode");
    const host::ParamInfo* loop = table_.Find("Loop_Time");
    // A missing Mode or Loop_Time counts as 0. The last argument is true when host time, not the
    // plug-in's clock, drives the loop.
    clock_.Setup(table_, mode ? values_[mode->index] : 0.f, loop ? values_[loop->index] : 0.f, !pluginClock_);
    // Sends the mode again so the plug-in receives the value SendValue now picks for it under the
    // new clock setup.
    if (mode) SendValue(mode->index);
    if (const host::ParamInfo* progress = table_.Find("Progress")) SendValue(progress->index);
}

double PluginValues::LoopSeconds(double bpm) const
{
    // Only bpm is set; the rest of the timeline keeps its defaults.
    tool::Timeline timeline;
    timeline.bpm = bpm;
    return clock_.LoopSeconds(timeline);
}

}  // namespace vexa::view
