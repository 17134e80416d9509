// BenchOptions.cpp: the sizes, frame counts and command line of the benchmark.
#include "bench/BenchOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace vexa::bench {

// The names are in section-index order. ParseTimingLine expects them in this order in the
// plug-in's timing lines.
const char* const kSectionNames[kSectionCount] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};

namespace {

// A mid-shatter Glass frame costs about ten Voronoi passes, a few hundred ms at 1080p on llvmpipe, so the counts
// are small.
const OutputSize kAllSizes[] = {
    {1280, 720, "1280x720", {20, 5, 5, 2}, {5, 2, 2, 1}},
    {1920, 1080, "1920x1080", {10, 3, 3, 2}, {3, 1, 1, 1}},
    {3840, 2160, "3840x2160", {4, 2, 2, 1}, {2, 1, 1, 1}},
};

}  // namespace

// Matches by height alone and ignores the width. The heights in kAllSizes are distinct.
bool Options::Debris(const OutputSize& size) const
{
    return std::find(debrisHeights.begin(), debrisHeights.end(), size.h) != debrisHeights.end();
}

int Options::SectionFrames(const OutputSize& size, bool withDebris) const
{
    // --loop-sweep takes precedence over the per-size counts, and --section-frames takes
    // precedence over both. The clamp keeps the result within one 30-frame window. For example,
    // --quick at 1080p without debris and without overrides gives quick.sections = 1.
    const int counted = loopSweep > 0 ? loopSweep : withDebris ? Counts(size).debris : Counts(size).sections;
    return std::clamp(sectionFrames > 0 ? sectionFrames : counted, 1, 30);
}

int Options::GlassFrames(const OutputSize& size, bool withDebris) const
{
    // With a sweep, there are as many timed frames as phases, so each phase is timed once.
    // ParseOptions limits the value to 1..30.
    if (loopSweep > 0) return loopSweep;
    return withDebris ? Counts(size).debris : Counts(size).glass;
}

// Rebuilds the child's command line from the parsed values instead of passing argv on. Google
// Benchmark flags, --bins and --no-sections therefore never reach the child. Each list is joined
// with a comma before every item after the first, so sizes 720 and 1080 give "--sizes=720,1080".
std::vector<std::string> Options::ChildArguments(const std::string& self) const
{
    std::vector<std::string> args{self, "--sections-child"};
    if (autoLoop) args.emplace_back("--auto-loop");
    if (quick) args.emplace_back("--quick");
    if (sectionFrames > 0) args.push_back("--section-frames=" + std::to_string(sectionFrames));
    if (loopSweep > 0) args.push_back("--loop-sweep=" + std::to_string(loopSweep));
    args.push_back("--plugin=" + plugin);
    std::string amounts = "--debris-amounts=";
    for (size_t i = 0; i < debrisAmounts.size(); ++i) amounts += (i ? "," : "") + AmountText(debrisAmounts[i]);
    args.push_back(amounts);
    std::string sizeList = "--sizes=";
    for (size_t i = 0; i < sizes.size(); ++i) sizeList += (i ? "," : "") + std::to_string(sizes[i].h);
    args.push_back(sizeList);
    std::string debrisSizes = "--debris-sizes=";
    for (size_t i = 0; i < debrisHeights.size(); ++i) debrisSizes += (i ? "," : "") + std::to_string(debrisHeights[i]);
    // An empty list would give "--debris-sizes=", which SelectSizes rejects because no item is
    // read. "none" is written instead.
    args.push_back(debrisHeights.empty() ? "--debris-sizes=none" : debrisSizes);
    return args;
}

std::vector<float> Options::DebrisRows() const
{
    // The Debris-0 row always comes first. Amounts of zero or less are skipped so that 0 appears
    // only once. Repeated positive amounts are kept.
    std::vector<float> rows{0.f};
    for (float amount : debrisAmounts)
        if (amount > 0.f) rows.push_back(amount);
    return rows;
}

// "0.35", "1.00": a Debris amount as it appears in names and labels.
std::string AmountText(float amount)
{
    char text[16];
    // Amounts accepted by the parser (0.001..1) print as at most four characters plus the
    // terminator.
    std::snprintf(text, sizeof(text), "%.2f", double(amount));
    return text;
}

// The name of the glass+debris row with Debris `amount`, and of its measurements at `size` in the pass-timing
// output.
std::string DebrisRow(float amount)
{
    return "glass+debris@" + AmountText(amount);
}
std::string DebrisLabel(const OutputSize& size, float amount)
{
    return std::string(size.label) + "+debris@" + AmountText(amount);
}

namespace {

// Each comma-separated item may be a height or a whole label, so "1080" and "1920x1080" pick the
// same size. Duplicates are kept in order. An unknown or empty item, for example in "720,,1080",
// fails the whole list and leaves the entries found so far in `sizes`. An empty list also fails.
bool SelectSizes(const std::string& list, std::vector<OutputSize>* sizes)
{
    sizes->clear();
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        const OutputSize* found = nullptr;
        for (const OutputSize& s : kAllSizes) {
            if (item == std::to_string(s.h) || item == s.label) found = &s;
        }
        if (!found) return false;
        sizes->push_back(*found);
    }
    return !sizes->empty();
}

// "none" or a list of 720, 1080, 2160.
bool SelectDebrisSizes(const std::string& list, std::vector<int>* heights)
{
    heights->clear();
    // "none" is the only input that yields an empty list.
    if (list == "none") return true;
    std::vector<OutputSize> sizes;
    if (!SelectSizes(list, &sizes)) return false;
    for (const OutputSize& s : sizes) heights->push_back(s.h);
    return true;
}

// A list of Debris values, each in 0.001..1 (below 0.001 debris is off).
bool SelectDebrisAmounts(const std::string& list, std::vector<float>* amounts)
{
    amounts->clear();
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        char* end = nullptr;
        const float v = std::strtof(item.c_str(), &end);
        // The *end test rejects trailing text such as "0.5x". The negated range test also rejects
        // NaN, because every comparison with NaN is false.
        if (item.empty() || *end != '\0' || !(v >= 0.001f && v <= 1.0f)) return false;
        amounts->push_back(v);
    }
    return !amounts->empty();
}

}  // namespace

bool ParseOptions(int* argc, char** argv, Options* options)
{
    // All three sizes are the default, and --sizes replaces them. When a flag is repeated, the
    // last one wins.
    options->sizes.assign(std::begin(kAllSizes), std::end(kAllSizes));
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            options->quick = true;
        } else if (arg == "--auto-loop") {
            options->autoLoop = true;
        } else if (arg == "--no-sections") {
            options->sections = false;
        } else if (arg == "--sections-child") {
            options->sectionsChild = true;
        } else if (arg.rfind("--section-frames=", 0) == 0) {
            // 17 is the length of "--section-frames=". atoi returns 0 for text that is not a
            // number, and the range check then rejects it.
            options->sectionFrames = std::atoi(arg.c_str() + 17);
            if (options->sectionFrames < 1 || options->sectionFrames > kFramesPerTimingLine) {
                std::fprintf(stderr, "--section-frames takes 1..30\n");
                return false;
            }
        } else if (arg.rfind("--plugin=", 0) == 0) {
            options->plugin = arg.substr(9);
        } else if (arg == "--bins") {
            options->binsPlugin = VEXA_FULL_LOOPS_PLUGIN_PATH;
        } else if (arg.rfind("--bins=", 0) == 0) {
            options->binsPlugin = arg.substr(7);
        } else if (arg.rfind("--loop-sweep=", 0) == 0) {
            options->loopSweep = std::atoi(arg.c_str() + 13);
            if (options->loopSweep < 1 || options->loopSweep > kFramesPerTimingLine) {
                std::fprintf(stderr, "--loop-sweep takes 1..30\n");
                return false;
            }
        } else if (arg.rfind("--debris-amounts=", 0) == 0) {
            if (!SelectDebrisAmounts(arg.substr(17), &options->debrisAmounts)) {
                std::fprintf(stderr, "--debris-amounts takes a list of Debris values in 0.001..1\n");
                return false;
            }
        } else if (arg.rfind("--debris-sizes=", 0) == 0) {
            if (!SelectDebrisSizes(arg.substr(15), &options->debrisHeights)) {
                std::fprintf(stderr, "--debris-sizes takes none or a list of 720, 1080, 2160\n");
                return false;
            }
        } else if (arg.rfind("--sizes=", 0) == 0) {
            if (!SelectSizes(arg.substr(8), &options->sizes)) {
                std::fprintf(stderr, "--sizes takes a list of 720, 1080, 2160\n");
                return false;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::printf(
                "vexa_bench [--quick] [--sizes=720,1080,2160] [--debris-sizes=none|720,1080,2160] "
                "[--debris-amounts=0.35,1] [--auto-loop | --loop-sweep=1..30] [--section-frames=1..30] "
                "[--no-sections] [--plugin=FILE] [--bins[=FULL_LOOPS_FILE]] [--benchmark_* flags]\n"
                "See the note at the top of bench/main.cpp.\n");
            // Exits before the remaining arguments are read.
            std::exit(0);
        } else {
            // Unrecognised arguments are moved down in place with argv[0] kept, and argc is
            // shortened, so Google Benchmark sees only its own flags.
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return true;
}

}  // namespace vexa::bench
