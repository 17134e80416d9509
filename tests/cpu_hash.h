// cpu_hash.h: CPU versions of the common library's hashes, for comparing GPU read-backs with.
#pragma once
#include <array>
#include <cmath>

namespace vexa::test {

inline float Fract(float x)
{
    return x - std::floor(x);
}

// The p3 both hash22 and hash32 start from.
inline std::array<float, 3> HashSeed3(float x, float y)
{
    return {Fract(x * 0.1031f), Fract(y * 0.1030f), Fract(x * 0.0973f)};
}

inline std::array<float, 2> Hash22(float x, float y)
{
    auto p = HashSeed3(x, y);
    const float d = p[0] * (p[1] + 33.33f) + p[1] * (p[2] + 33.33f) + p[2] * (p[0] + 33.33f);
    for (float& v : p) v += d;
    return {Fract((p[0] + p[1]) * p[2]), Fract((p[0] + p[2]) * p[1])};
}

inline std::array<float, 3> Hash32(float x, float y)
{
    auto p = HashSeed3(x, y);
    const float d = p[0] * (p[1] + 33.33f) + p[1] * (p[0] + 33.33f) + p[2] * (p[2] + 33.33f);
    for (float& v : p) v += d;
    return {Fract((p[0] + p[1]) * p[2]), Fract((p[0] + p[2]) * p[1]), Fract((p[1] + p[2]) * p[0])};
}

}  // namespace vexa::test
