// Glass.h: the shatter effect. The picture breaks into Voronoi shards that crack outward from an impact
// point and fly apart; the framework does everything else.
#pragma once
#include "fx/FXBase.h"

namespace fx {

class Glass : public FXBase {
public:
    Glass();
    ~Glass() override;
};

}  // namespace fx
