// Glass.h: the shatter effect. The picture breaks into Voronoi shards that crack outward from an impact
// point and fly apart; the framework does everything else.
#pragma once
#include "fx/FXBase.h"

namespace fx {

class Glass : public FXBase {
public:
    // The candidate lists Glass asks for: a list per quarter of a square of the shard grid (Shard_Size 0.05 at
    // the smallest) over the table's 64 columns, 14 shards each, and the reach of every shard of those columns.
    static BinRequest Bins();

    // Another `bins` only serves tests of the lists themselves (a small capacity makes bins overflow).
    explicit Glass(const BinRequest& bins = Bins());
    ~Glass() override;
};

}  // namespace fx
