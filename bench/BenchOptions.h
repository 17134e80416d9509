// BenchOptions.h: what the benchmark measures (output sizes, frame counts, the Glass settings of each row) and
// its command line. The note at the top of bench/main.cpp says what each row and figure means.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace vexa::bench {

constexpr int kSectionCount = 8;
extern const char* const kSectionNames[kSectionCount];  // stab, fields, hist, pre, state, main, blit, debris
constexpr int kFramesPerTimingLine = 30;                // the plug-in prints its averages every 30 frames
constexpr float kManualProgress = 0.6f;
constexpr float kShardSize = 0.13f;  // Glass's default Shard_Size, used by the Voronoi baseline
constexpr double kHostFrameSeconds = 1.0 / 60.0;
constexpr float kDefaultDebrisAmount = 0.35f;  // Debris at its default amount
// Frames before the timed glass+debris frames: the body velocity is zero for the first two frames after the
// analysis fields are made, so the first pieces spawn in the third; the debris render pass visits only the
// pieces near each pixel, so its cost follows how many are flying, and the warm-up lets the pool fill up.
constexpr int kDebrisWarmupFrames = 12;

struct FrameCounts {
    int baseline;  // timed frames of each baseline
    int glass;     // timed frames of Glass
    int sections;  // Glass frames inside the pass-timing window (1..30)
    int debris;    // timed glass+debris frames, and its frames inside the pass-timing window
};

struct OutputSize {
    int w, h;
    const char* label;
    FrameCounts normal, quick;
};

struct Options {
    bool quick = false;
    bool autoLoop = false;
    bool sections = true;
    bool sectionsChild = false;  // this process is the pass-timing child
    int sectionFrames = 0;       // --section-frames: overrides FrameCounts::sections when > 0
    std::vector<OutputSize> sizes;
    std::vector<int> debrisHeights{1080};  // --debris-sizes: glass+debris at those of `sizes` with these heights
    std::vector<float> debrisAmounts{kDefaultDebrisAmount, 1.0f};  // --debris-amounts: one glass+debris row each
    // The glass+debris rows measured: Debris 0 first (the same figure, scope and material with the layer off,
    // which the layer's own cost is taken against), then the amounts asked for.
    std::vector<float> DebrisRows() const;
    int loopSweep = 0;                      // --loop-sweep: timed frames spread over one loop (0: off)
    std::string plugin = VEXA_PLUGIN_PATH;  // --plugin: the plug-in file
    // --bins[=FILE]: the section times of glass again with the same plug-in built with the full loops (no bin
    // passes), so that the bin passes' own time shows as the difference of the two "pre" sections. Empty: off.
    std::string binsPlugin;

    const FrameCounts& Counts(const OutputSize& size) const { return quick ? size.quick : size.normal; }
    int WarmupFrames() const { return quick ? 1 : 2; }  // the first frame compiles, allocates and warms up
    bool Debris(const OutputSize& size) const;
    int SectionFrames(const OutputSize& size, bool withDebris) const;
    // Timed whole frames of Glass (with or without debris) per size.
    int GlassFrames(const OutputSize& size, bool withDebris) const;
    // The command line of the pass-timing child that measures what these options ask for.
    std::vector<std::string> ChildArguments(const std::string& self) const;
};

// "0.35", "1.00": a Debris amount as it appears in names and labels.
std::string AmountText(float amount);
// The name of the glass+debris row with Debris `amount`, and of its measurements at `size` in the pass-timing
// output.
std::string DebrisRow(float amount);
std::string DebrisLabel(const OutputSize& size, float amount);

// How the Glass instance of a rig is set up.
struct GlassSettings {
    bool autoLoop = false;  // else Mode Manual at `progress`
    float progress = kManualProgress;
    int loopSweep = 0;            // > 0: Manual, the timed frames step Progress through one loop in this many phases
    std::optional<float> debris;  // Debris, when not the default
    bool withDebris = false;      // the glass+debris instance: Scope Person, Material Solid, Debris, the figure
    float debrisAmount = kDefaultDebrisAmount;  // Debris of the glass+debris instance
};

// Takes this program's own flags out of argv; the rest goes to Google Benchmark. False after a message on a
// bad flag; --help prints the usage and exits.
bool ParseOptions(int* argc, char** argv, Options* options);

}  // namespace vexa::bench
