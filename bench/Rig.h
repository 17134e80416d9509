// Rig.h: the host side of the benchmark. BenchHost is one process's host session (a headless context and the
// plug-in, opened as a host opens it) with the benchmark's own programs; a SizeRig is one output size: a session
// shared with the host's, with its input picture, host framebuffer and, for Glass, an instance set up by name.
#pragma once
#include <string>

#include "bench/Baselines.h"
#include "bench/BenchOptions.h"
#include "host/lib/HostSession.h"

namespace vexa::bench {

struct BenchHost {
    host::HostSession session;
    Baselines programs;
    std::string renderer;  // GL_RENDERER

    // The context, the plug-in file and the programs (the baselines only `withBaselines`).
    bool Create(bool withBaselines, const std::string& plugin, std::string* error);
    void Release();
};

class SizeRig {
public:
    // Without `glass` the rig serves the baselines only. The glass+debris rig draws its input with the host's
    // figure program.
    bool Create(const BenchHost& host, int w, int h, const GlassSettings* glass, std::string* error);

    // Draws the input of the next Glass frame, finished on the GL side: the walking figure at the frame's host
    // time for the glass+debris rig; nothing for the others, whose picture stays.
    void PrepareInput();
    // One host frame into the host framebuffer, finished on the GL side. False when the plug-in fails it.
    bool GlassFrame();
    // From here on (the timed frames), a loop-sweep rig steps Progress through the loop, one phase per frame.
    void BeginSweep();
    // One baseline pass over the whole host framebuffer, finished on the GL side.
    void CopyFrame();
    void VoronoiFrame();

    void Release();

private:
    const BenchHost* host_ = nullptr;
    host::HostSession session_;
    host::HostTarget figureTarget_;  // glass+debris: the walking figure, drawn anew for every frame
    bool figure_ = false;
    double hostSeconds_ = 0.0;
    int loopSweep_ = 0;  // phases of the loop sweep (0: Progress stays)
    bool sweeping_ = false;
    int sweepFrame_ = 0;
};

}  // namespace vexa::bench
