// Glass.h: the shatter effect. The picture breaks into Voronoi shards that crack outward from an impact
// point and fly apart; the framework does everything else.
#pragma once
#include <string>

#include "fx/FXBase.h"

namespace glass {

// The shard table, the cell table, the candidate lists and the search window: written here once, emitted
// into the shader text as defines (Glass::ShaderDefines) and read by the bin request and the tests.
struct Layout {
    static constexpr int kTableCols = 64;    // shard table and cell table columns: ix -1..62
    static constexpr int kTableRows = 17;    // shard table: iy -1..15, three texels (A, B, C) each
    static constexpr int kCellRows = 23;     // cell table: iy -1..21 (every row at Shard_Size 0.05), then the boxes
    static constexpr int kBinsPerSide = 4;   // bins across one square of the shard grid
    static constexpr int kTexelsPerBin = 2;  // one bin's list: the count, the aspect and six entries
    static constexpr int kListCapacity = 4 * kTexelsPerBin - 2;
    static_assert(kListCapacity <= 6, "the main pass reads a list's first two texels only");
    // The shards a pixel's search can visit, relative to the grid square it lies in.
    static constexpr int kWindowDxLo = -3, kWindowDxHi = 3, kWindowDyLo = -2, kWindowDyHi = 20;
    static constexpr int kWindowCols = kWindowDxHi - kWindowDxLo + 1;
    // A list entry: (dx - kWindowDxLo) + kWindowCols (dy - kWindowDyLo) + (r << kEntryReachShift), r the shard's
    // reach in Shard_Size / kReachSteps, rounded up, kNoReach for none.
    static constexpr int kEntryReachShift = 8;
    static constexpr int kReachSteps = 64;
    static constexpr int kNoReach = 255;

    struct Entry {
        int dx, dy, reach;
    };
    static constexpr Entry Decode(int entry)
    {
        const int code = entry & ((1 << kEntryReachShift) - 1);
        return Entry{code % kWindowCols + kWindowDxLo, code / kWindowCols + kWindowDyLo, entry >> kEntryReachShift};
    }
};

class Glass : public fx::FXBase {
public:
    // The candidate lists Glass asks for: a list per sixteenth of a square of the shard grid (Shard_Size 0.05 at
    // the smallest) over the table's 64 columns, six shards each, and the reach and box of every shard of those
    // columns.
    static fx::BinRequest Bins();
    // The Layout as GLSL defines, put before the effect's text.
    static std::string ShaderDefines();

    // Whether the shard table holds every shard a search window can reach at this Shard_Size and aspect: the
    // main pass then draws with its program built without the on-the-spot motion (GLASS_TABLE_HOLDS_ALL).
    static bool TableHoldsAll(float shardSize, float aspect);

    // Another `bins` only serves tests of the lists themselves (a small capacity makes bins overflow).
    explicit Glass(const fx::BinRequest& bins = Bins());
    ~Glass() override;

    bool PreHoldsAll(int width, int height) const override;

private:
    const ffglqs::Param* shardSize_ = nullptr;
};

}  // namespace glass
