// HostProfile.h: the kinds of FFGL 2 host a session can play, each a plain record of switches. Hosts differ in
// the unit of set-time, in when they initialise and ask for metadata, in what they send around an instance,
// how often they send values and beat info, how they hand in textures and in how many GL contexts they keep.
// HostSession applies one (SetProfile() before Open()); "plain" is what the session has always done.
#pragma once
#include <string>
#include <vector>

namespace vexa::host {

struct HostProfile {
    enum class Time { Seconds, Milliseconds, None };

    std::string name = "plain";  // lower-case words joined by '-'
    std::string about;           // one line, for lists and help texts

    // Set-time (20): the unit, and a value added to every set-time value in that unit (a host's clock counts
    // from its own start, not from the first frame). None: set-time is never sent.
    Time time = Time::Seconds;
    double timeOrigin = 0.0;

    // Opening: metadata (13, caps, 33, the parameter table, 45, 50) before the first 34.
    bool metadataBeforeInitialise = false;
    // Opening as a catalogue scan: 34, every metadata query and 2 with no GL context current; 34 again, with the
    // context current, before the first instance.
    bool scanWithoutContext = false;

    // Around each instantiate (18): 34 again, to the instance, with the viewport as its input (answer ignored).
    bool initialiseAfterInstantiate = false;
    // Host info (39) and the sample rate (40, as the bits of the float 44100) with a null instance first, then
    // with the instance; answers ignored.
    bool hostInfoWithoutInstance = false;
    // Resize (23) with the instance's own viewport right after instantiating.
    bool resizeAfterInstantiate = false;

    // Per frame: set-parameter (8) for every parameter, options as an element's exact value, the others clamped
    // to their range.
    bool everyValueEveryFrame = false;
    // Beat info (38) also sent from a second thread every millisecond, while the render thread processes.
    bool beatFromThread = false;
    // Texels of a loud opaque colour beyond the picture, to the right and above, in every input texture.
    int inputPadding = 0;
    // An event parameter set to a non-zero value goes back to 0 after one processed frame.
    bool pulseEvents = false;
    // A second ("neighbour") instance, another layer, created, rendered every frame and deleted in a GL context
    // of its own that shares nothing with the session's.
    bool neighbourInOwnContext = false;
    // A failed process call (17) is made again at once with HostFBO 0 in its record; when that fails too, the
    // host shows the input picture in its target itself.
    bool retryFailedProcess = false;

    // Profiles that make calls with no context current, or switch contexts, need the session's own context.
    bool NeedsOwnContext() const { return scanWithoutContext || neighbourInOwnContext; }
    // What set-time carries for `seconds` since the host's start.
    double TimeValue(double seconds) const;
};

// "plain" first, then "scan", "mixer", "milliseconds" and "context-per-instance".
const std::vector<HostProfile>& HostProfiles();
// The profile called `name` exactly; null when there is none.
const HostProfile* FindHostProfile(const std::string& name);
// The names, for messages: "plain, scan, mixer, milliseconds, context-per-instance".
std::string HostProfileNames();

}  // namespace vexa::host
