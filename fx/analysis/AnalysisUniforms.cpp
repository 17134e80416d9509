// Uniform values the analysis passes derive from parameters and the frame step.
#include <algorithm>
#include <cmath>

#include "fx/analysis/AnalysisPasses.h"

namespace fx {

// Both powers are taken in double: the exponent 60 x dt keeps the smoothing and the trails the same length
// in seconds at any frame rate.
float StabiliserMinBlend(float edgeSmooth, float dtSeconds)
{
    return float(1.0 - std::pow(0.9 * double(edgeSmooth), 60.0 * double(dtSeconds)));
}

float TrailDecay(float motionDecay, float dtSeconds)
{
    const double d = std::min(std::max(double(motionDecay), 0.0), 0.999);
    return float(std::pow(d, 60.0 * double(dtSeconds)));
}

float RevealThreshold(float motionSens)
{
    return 0.14f - motionSens * 0.11f;
}

}  // namespace fx
