#include "ffgl/Params.h"

#include <cmath>

namespace ffglqs {

void ParamOption::SetValue(float value)
{
    // Only an exact element index is an element; anything else (fractions, out of range, NaN) is element 0.
    const float index = std::nearbyint(value);
    if (std::isfinite(value) && index == value && index >= 0.f && index < float(elements_.size())) {
        value_ = index;
    } else {
        value_ = 0.f;
    }
}

}  // namespace ffglqs
