// GpuTimer.h: the GPU time of the process call, measured by the host with timestamp queries (not
// GL_TIME_ELAPSED, which the plug-in's own section timing uses and which cannot nest). Results are read a
// few frames late, when they are ready, so the frame never waits for the GPU.
#pragma once
#include "ffgl/GL.h"
#include "host/view/Screen.h"

namespace vexa::view {

class GpuTimer : public PluginCall::Timer {
public:
    static constexpr int kRing = 4;

    void Create();   // context current
    void Release();  // context current; safe to call twice

    void Begin() override;
    void End() override;
    // Collects finished results; the mean over the last 30 results, in milliseconds (0 before the first).
    double AverageMs();

private:
    GLuint queries_[kRing][2] = {};
    bool pending_[kRing] = {};
    int next_ = 0;
    double sumMs_ = 0.0;
    int count_ = 0;
    double averageMs_ = 0.0;
};

}  // namespace vexa::view
