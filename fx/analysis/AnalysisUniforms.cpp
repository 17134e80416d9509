// Uniform values the analysis passes derive from parameters and the frame step.
#include <algorithm>
#include <cmath>

#include "fx/analysis/AnalysisPasses.h"

namespace fx {

namespace {
// Hosts store any finite value in a range parameter; the formulas below hold only inside 0..1.
double Clamp01(float v)
{
    return std::min(std::max(double(v), 0.0), 1.0);
}
}  // namespace

// Both powers are taken in double: the exponent 60 x dt keeps the smoothing and the trails the same length
// in seconds at any frame rate. A negative base would make the power NaN at any frame rate but 60, and a base
// above 1 a negative blend that freezes the alpha, so the parameter is clamped first.
float StabiliserMinBlend(float edgeSmooth, float dtSeconds)
{
    return float(1.0 - std::pow(0.9 * Clamp01(edgeSmooth), 60.0 * double(dtSeconds)));
}

float TrailDecay(float motionDecay, float dtSeconds)
{
    const double d = std::min(std::max(double(motionDecay), 0.0), 0.999);
    return float(std::pow(d, 60.0 * double(dtSeconds)));
}

// Outside 0..1 the thresholds leave their range: below 0 every pixel counts as moving.
float RevealThreshold(float motionSens)
{
    return 0.14f - float(Clamp01(motionSens)) * 0.11f;
}

float HistorySensitivity(float motionSens)
{
    return float(Clamp01(motionSens));
}

}  // namespace fx
