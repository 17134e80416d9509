#include "ffgl/Params.h"

#include <cmath>

namespace ffglqs {

void ParamOption::SetValue(float value)
{
    // Decoded as the shaders decode an option, int(value + 0.5) in float: a host's 2.9999998 is element 3,
    // not 0. A value that rounds to no element (below -0.5, past the last, not finite) is element 0.
    const float index = std::floor(value + 0.5f);
    if (std::isfinite(index) && index >= 0.f && index < float(elements_.size())) {
        value_ = index;
    } else {
        value_ = 0.f;
    }
}

}  // namespace ffglqs
