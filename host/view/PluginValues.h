// PluginValues.h: vexaview's plug-in and the host's copy of its values. The plug-in is loaded from a private copy
// of its file (PluginFile.h) into a host session in the window's context; the values are what the user chose,
// kept by name across reloads and sent to each new load. The file watch (a rebuilt plug-in is loaded again)
// and the section-times switch (read by the plug-in when its library is loaded) belong to the plug-in too.
//
// Owns the session: it is released, in the window's context, before the window closes (ReleaseSession()).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/lib/HostSession.h"
#include "host/lib/ParamTable.h"
#include "host/tool/LoopClock.h"
#include "host/view/FileWatch.h"
#include "host/view/PluginFile.h"
#include "host/view/StderrTap.h"

namespace vexa::view {

// What the window shows and prints: an error or a note.
using SayFunction = std::function<void(bool error, const std::string& text)>;

class PluginValues {
public:
    // `assignments`: Name=Value texts for the first load (--set). `pluginClock`: Auto Loop on the plug-in's own
    // clock rather than host time.
    PluginValues(std::string pluginPath, bool verbose, bool pluginClock, std::vector<std::string> assignments,
                 SayFunction say);
    PluginValues(const PluginValues&) = delete;
    PluginValues& operator=(const PluginValues&) = delete;

    // Loads the plug-in with surfaces of width x height (at least 1 x 1), from `copy` (a private copy already
    // made; else one is made), then applies the previous load's values where they fit and the pending
    // assignments. On failure there is no session, State() says why and the assignments stay pending.
    void Load(int width, int height, std::string copy = "");
    // Keeps the values, by name, for the next load, and drops the session.
    void Unload();
    // The session's new size; on failure the plug-in is unloaded, said and the reason kept in State().
    bool Resize(int width, int height);
    // Drops the session without keeping anything (the window is closing; its context is current).
    void ReleaseSession() { session_.reset(); }

    // The file watch: starts watching the file as it is now.
    void WatchFile() { watch_.Watch(pluginPath_); }
    // A settled, complete new file: its private copy, to load. Empty when there is nothing (new) to load.
    std::string ChangedFile();

    // Name=Value, checked against the table, stored and sent. False with `error` when it does not fit.
    bool Apply(const std::string& assignment, std::string* error);
    // Applied at the next load when no plug-in runs now, ahead of the others.
    void PendFirst(const std::string& assignment) { pending_.insert(pending_.begin(), assignment); }
    void SendValue(uint32_t index);
    void ResetValue(uint32_t index);
    void ResetAll();
    void UpdateLoopClock();
    double LoopSeconds(double bpm) const;

    // Section times: the plug-in's own lines on standard error, tapped (FX_PASS_TIMES, read at load).
    void SetPassTimes(bool on);
    bool PassTimes() const { return passTimes_; }
    void PollTap() { tap_.Poll(); }
    void StopTap() { tap_.Stop(); }
    const StderrTap& Tap() const { return tap_; }

    host::HostSession* Session() const { return session_.get(); }
    const std::string& State() const { return state_; }  // "running", or why not
    const host::ParamTable& Table() const { return table_; }
    std::vector<float>& Values() { return values_; }
    std::vector<std::string>& Texts() { return texts_; }
    const tool::LoopClock& Clock() const { return clock_; }
    bool PluginClock() const { return pluginClock_; }
    void SetPluginClock(bool on) { pluginClock_ = on; }

private:
    std::string pluginPath_;
    bool verbose_ = false;
    SayFunction say_;

    std::unique_ptr<host::HostSession> session_;
    std::string state_;
    host::ParamTable table_;
    std::vector<float> values_;
    std::vector<std::string> texts_;
    std::vector<std::string> pending_;  // Name=Value texts to apply at the next load (--set, demo settings)
    std::vector<std::string> kept_;     // the values of the plug-in before a reload, applied where they fit
    tool::LoopClock clock_;
    bool pluginClock_ = false;
    FileWatch watch_;
    PluginCopies copies_;
    std::string loadedCopy_;    // the private copy the running plug-in was loaded from
    std::string lastBusyNote_;  // the last "still being written" message, said once
    StderrTap tap_;
    bool passTimes_ = false;
};

}  // namespace vexa::view
