// inertia_reference.h: the framework's nine-tap mean of the body's spring displacement, on the CPU.
#pragma once
#include <algorithm>
#include <cmath>
#include <utility>

#include "host/lib/HostGl.h"

namespace vexa::test {

// The mean of the displacement field `phys` (ba) over nine taps at (u, v): a golden-angle spiral (angle 2.39996 k,
// radius 0.04 sqrt(k / 8)) squeezed across by aspYX (height / width), the centre counted twice; each tap as
// GL_LINEAR with GL_CLAMP_TO_EDGE reads it at its place clamped to 0..1.
inline std::pair<float, float> NineTapMean(const vexa::host::Pixels& phys, float u, float v, float aspYX)
{
    float sx = 0.f, sy = 0.f;
    for (int k = 0; k < 9; ++k) {
        const float an = 2.39996f * float(k), radius = 0.04f * std::sqrt(float(k) / 8.f);
        const float w = k == 0 ? 2.f : 1.f;
        const vexa::host::Rgba s = phys.Sample(std::clamp(u + std::cos(an) * radius * aspYX, 0.f, 1.f),
                                               std::clamp(v + std::sin(an) * radius, 0.f, 1.f));
        sx += s.b * w;
        sy += s.a * w;
    }
    return {sx / 10.f, sy / 10.f};
}

}  // namespace vexa::test
