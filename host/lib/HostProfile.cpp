// HostProfile.cpp: the table of host profiles.
#include "host/lib/HostProfile.h"

namespace vexa::host {

// Scales to the profile's unit first and adds the origin after, so the origin is already in that
// unit: the "milliseconds" profile turns 1.5 s into 1500 and sends 57945.2 + 1500 = 59445.2. Any
// unit other than Milliseconds, None included, passes the seconds through unscaled.
double HostProfile::TimeValue(double seconds) const
{
    const double value = time == Time::Milliseconds ? seconds * 1000.0 : seconds;
    return timeOrigin == 0.0 ? value : timeOrigin + value;  // with no origin, exactly the value given
}

const std::vector<HostProfile>& HostProfiles()
{
    // Built once, on the first call, by the lambda; the vector is never changed afterwards, so the
    // references and the pointers that FindHostProfile hands out stay valid for the rest of the
    // program.
    static const std::vector<HostProfile> profiles = [] {
        // Keeps every default switch, including the name "plain".
        HostProfile plain;
        plain.about = "set-time in seconds, 34 before anything else, values sent once, beat info on the render thread";

        HostProfile scan;
        scan.name = "scan";
        scan.about =
            "a catalogue scan first (34, every metadata query and 2 with no GL context current), then 34 "
            "again with the context current";
        scan.scanWithoutContext = true;

        HostProfile mixer;
        mixer.name = "mixer";
        mixer.about =
            "metadata before 34; 34, host info and sample rate (also with no instance) and 23 after 18; "
            "every value every frame; beat info from a second thread; a failed frame retried with "
            "HostFBO 0";
        mixer.metadataBeforeInitialise = true;
        mixer.initialiseAfterInstantiate = true;
        mixer.hostInfoWithoutInstance = true;
        mixer.resizeAfterInstantiate = true;
        mixer.everyValueEveryFrame = true;
        mixer.beatFromThread = true;
        mixer.retryFailedProcess = true;

        HostProfile milliseconds;
        milliseconds.name = "milliseconds";
        milliseconds.about =
            "set-time in milliseconds from 57945.2; input one texel wider and taller than the "
            "picture, magenta beyond it; events sent as 1 for one frame, then 0";
        milliseconds.time = HostProfile::Time::Milliseconds;
        milliseconds.timeOrigin = 57945.2;
        milliseconds.inputPadding = 1;
        milliseconds.pulseEvents = true;

        HostProfile perInstance;
        perInstance.name = "context-per-instance";
        perInstance.about =
            "every instance in an unshared GL context of its own: a neighbour instance created, "
            "rendered every frame and deleted in a second context";
        perInstance.neighbourInOwnContext = true;

        // This order is the one HostProfiles lists and HostProfileNames joins, with "plain" first.
        return std::vector<HostProfile>{plain, scan, mixer, milliseconds, perInstance};
    }();
    return profiles;
}

const HostProfile* FindHostProfile(const std::string& name)
{
    // A linear, case-sensitive search over the table; the first profile with that name wins.
    for (const HostProfile& p : HostProfiles()) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

std::string HostProfileNames()
{
    std::string names;
    // The separator goes only before names after the first: the first pass gives "plain", the
    // second "plain, scan".
    for (const HostProfile& p : HostProfiles()) names += (names.empty() ? "" : ", ") + p.name;
    return names;
}

}  // namespace vexa::host
