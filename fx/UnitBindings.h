// UnitBindings.h: the texture bindings of one effect-program pass (pre, state, bins, main). Such a pass binds up
// to a dozen units, some only when a feature is on, so one scope records the units it bound instead of one scope
// per unit. The units themselves are the input table's (fx/EffectInputs.h).
#pragma once
#include "ffgl/GL.h"

namespace fx {

// Binds 2D textures on demand; on leaving, unbinds every unit it touched and leaves unit 0 active.
class UnitBindings {
public:
    UnitBindings() = default;
    UnitBindings(const UnitBindings&) = delete;
    UnitBindings& operator=(const UnitBindings&) = delete;
    ~UnitBindings()
    {
        for (int i = 0; i < count_; ++i) {
            glActiveTexture(GL_TEXTURE0 + units_[i]);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    void Bind(GLuint unit, GLuint texture)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        if (count_ < kMax) units_[count_++] = unit;
    }

private:
    static constexpr int kMax = 16;
    GLuint units_[kMax] = {};
    int count_ = 0;
};

}  // namespace fx
