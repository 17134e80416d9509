// main.cpp (vexa_bench): what a Glass frame costs when a host drives the built plug-in through plugMain, next to two
// baselines drawn by this program at the same size in the same run.
//
// Usage (from the build directory; the target is vexa_bench, not part of ctest: it measures and asserts nothing)
//   bench/vexa_bench                   1280x720, 1920x1080 and 3840x2160 with per-section times
//   bench/vexa_bench --quick           fewer frames (one warm-up, one or two timed frames per size)
//   bench/vexa_bench --sizes=720,1080  only these output heights (16:9), any of 720, 1080, 2160
//   bench/vexa_bench --debris-sizes=720,1080  glass+debris at these of the sizes (default 1080; "none": off)
//   bench/vexa_bench --debris-amounts=0.35,1  the Debris values of the glass+debris rows (default both)
//   bench/vexa_bench --auto-loop       Glass in Mode "Auto Loop" on its own wall clock, instead of Manual at 0.6
//   bench/vexa_bench --loop-sweep=10   Glass over one whole loop: 10 timed frames at evenly spaced phases
//   bench/vexa_bench --section-frames=30  a pass-timing window of 30 real frames per size (slow, exact)
//   bench/vexa_bench --no-sections     whole-frame times only (no pass-timing child process)
//   bench/vexa_bench --plugin=FILE     another build of the plug-in (an earlier one, to compare in one sitting)
//   bench/vexa_bench --bins            the bin passes' own time: glass's sections again with VexaGlassFullLoops
//                                      (--bins=FILE: another full-loops build), whose "pre" has no bin passes
//   Google Benchmark flags (--benchmark_filter=glass, --benchmark_repetitions=3, ...) are passed on; the
//   summary table at the end is printed whatever the console format.
// On a 2-core llvmpipe machine a mid-shatter Glass frame costs about eight Voronoi passes (a few hundred ms at
// 1080p, about a second at 4K), and the pass-timing child renders every section frame once more, so the
// default run takes a few minutes; the glass+debris rows add most of a minute each at 1080p (--debris-sizes=none
// skips them).
//
// What is measured, per output size:
// - glass:   one host frame (set time, bind the host framebuffer and viewport, FF_PROCESS_OPENGL) of the plug-in
//            at default parameters, mid-shatter. By default Mode is Manual with Progress 0.6: the shader then
//            draws exactly what Auto Loop draws at 0.6 of its 4 s loop, every frame, so the cost is repeatable.
//            --auto-loop keeps Mode at Auto Loop, whose progress follows the plug-in's wall clock, so the frames
//            land on whatever phases of the loop the frame rate gives (crack, break, fall).
//            --loop-sweep=N times N frames per size whose Progress steps through one loop at (i + 0.5) / N, so
//            the average covers the crack, break and fall phases evenly, whatever the frame rate (Auto Loop
//            draws exactly the Manual picture at the same progress).
// - glass+debris: the same Glass frame with the debris layer on (at the --debris-sizes only). Glass's
//            defaults draw no debris (Material "None"), and under its default Scope "Full Frame" the whole
//            picture is the subject, with no outline for pieces to break off. So this instance has Scope
//            "Person" (the subject keyed by its alpha), Material "Solid" and a Debris amount (0.35, the default,
//            and 1, as many pieces in flight as the pool holds; --debris-amounts), and its input is a
//            walking figure with alpha over transparency, drawn anew for every frame's host time (drawing it
//            is not timed): pieces break off the moving outline, so they are in flight during the timed
//            frames, after kDebrisWarmupFrames warm-up frames. The input and the scope differ from glass, so
//            the whole-frame difference between those two rows is not the debris cost alone: the row
//            glass+debris@0.00 draws the same figure with the same settings and Debris 0 (the layer off), and
//            "layer/vor" is a debris row's frame less that one, over the Voronoi pass: what switching the
//            layer on costs a host, next to the "debris" section (the debris state, atlas and render passes).
// - copy:    a passthrough pass: one texture read per pixel into a framebuffer of the same size.
// - voronoi: one static Voronoi-edge pass: per pixel a 3x3 cell search over hashed seeds (the Glass shard
//            size), the distance to the bisector of the two nearest seeds as the edge, one texture read. This
//            is the least per-pixel work any shard effect does.
// Every timed frame ends with glFinish, so wall-clock time is the frame's full cost on the GL implementation.
// The table gives each frame and the main and debris sections as multiples of the Voronoi pass of the same
// size (main/vor, debris/vor): one run's ratios compare across machines and loads far better than milliseconds.
// The per-section times come from the plug-in's own pass timing (FX_PASS_TIMES: GPU time of each of the
// sections stab, fields, hist, pre, state, main, blit, debris; without debris the "debris" and, at full render
// scale, the "blit" section time an empty stretch). Pass timing waits for the GPU after every frame,
// so it runs in a child process (this program again, started with FX_PASS_TIMES set) and never in the process
// that times whole frames; see RunSectionsChild (bench/Sections.cpp) for how its 30-frame windows are filled. The
// analysis cost is the sum of the stab and fields sections.
// Files: BenchOptions (sizes, counts, command line), Baselines (the copy and Voronoi passes and the figure input,
// GLSL in bench/glsl/), Rig (the host session and one output size), Sections (pass timing), and this one (whole-
// frame timing with Google Benchmark, the table, the order of work).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchOptions.h"
#include "bench/Rig.h"
#include "bench/Sections.h"
#include "host/lib/HostGl.h"

namespace vexa::bench {
namespace {

// ---------------------------------------------------------------- whole-frame timing (Google Benchmark)

enum class Pass { Copy, Voronoi, Glass, GlassDebris };
const char* PassName(Pass p)
{
    switch (p) {
        case Pass::Copy:
            return "copy";
        case Pass::Voronoi:
            return "voronoi";
        case Pass::Glass:
            return "glass";
        case Pass::GlassDebris:
            break;
    }
    return "glass+debris";
}

// `debrisAmount` is the Debris value of a glass+debris pass.
void RunPass(benchmark::State& state, BenchHost& host, const OutputSize& size, Pass pass, float debrisAmount,
             const Options& options)
{
    SizeRig rig;
    std::string error;
    GlassSettings settings;
    settings.autoLoop = options.autoLoop;
    settings.loopSweep = options.loopSweep;
    settings.withDebris = pass == Pass::GlassDebris;
    settings.debrisAmount = debrisAmount;
    const bool glass = pass == Pass::Glass || pass == Pass::GlassDebris;
    if (!rig.Create(host, size.w, size.h, glass ? &settings : nullptr, &error)) {
        rig.Release();
        state.SkipWithError(error.c_str());
        return;
    }
    if (pass == Pass::Voronoi) host.programs.SetVoronoiSize(size.w, size.h);
    bool ok = true;
    auto frame = [&] {
        if (glass) {
            ok = rig.GlassFrame() && ok;
        } else if (pass == Pass::Copy) {
            rig.CopyFrame();
        } else {
            rig.VoronoiFrame();
        }
    };
    const int warmup = settings.withDebris ? kDebrisWarmupFrames : options.WarmupFrames();
    for (int i = 0; i < warmup; ++i) {
        rig.PrepareInput();
        frame();
    }
    rig.BeginSweep();
    for (auto _ : state) {
        if (settings.withDebris) {
            state.PauseTiming();  // the host's own drawing of the input is no part of the plug-in's frame
            rig.PrepareInput();
            state.ResumeTiming();
        }
        frame();
    }
    const std::string glErrors = vexa::host::TakeGlErrors();
    rig.Release();
    if (!ok) state.SkipWithError("the plug-in failed a frame");
    if (!glErrors.empty()) state.SkipWithError(("GL errors: " + glErrors).c_str());
}

// Keeps the console output of Google Benchmark and remembers ms per frame by benchmark name.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                Totals& t = iterations_[name];
                t.seconds += run.real_accumulated_time;
                t.frames += double(run.iterations);
            } else if (run.aggregate_name == "mean") {
                meanMs_[name] = run.GetAdjustedRealTime();  // the benchmarks report in milliseconds
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Mean ms per frame, or NaN when the benchmark did not run.
    double Ms(const std::string& name) const
    {
        const auto it = iterations_.find(name);
        if (it != iterations_.end() && it->second.frames > 0) return 1000.0 * it->second.seconds / it->second.frames;
        const auto mean = meanMs_.find(name);
        return mean != meanMs_.end() ? mean->second : std::nan("");
    }

private:
    struct Totals {
        double seconds = 0, frames = 0;
    };
    std::map<std::string, Totals> iterations_;
    std::map<std::string, double> meanMs_;
};

// ---------------------------------------------------------------- table

// A right-aligned number of `width` characters, or "-" when it was not measured.
std::string Cell(double v, int width, int decimals = 2)
{
    char text[64];
    if (std::isnan(v) || std::isinf(v)) {
        std::snprintf(text, sizeof(text), "%*s", width, "-");
    } else {
        std::snprintf(text, sizeof(text), "%*.*f", width, decimals, v);
    }
    return text;
}

void PrintTable(const Options& options, const BenchHost& host, const TableReporter& reporter,
                const std::map<std::string, SectionTimes>& sections, const std::string& sectionsError)
{
    std::printf("\nVexa Glass frame cost on %s, ms per frame\n", host.renderer.c_str());
    std::printf("plug-in:  %s\n", options.plugin.c_str());
    if (options.autoLoop) {
        std::printf(
            "glass:    Mode Auto Loop on the plug-in's own wall clock (the frames sweep its 4 s loop), other "
            "parameters default\n");
    } else if (options.loopSweep > 0) {
        std::printf(
            "glass:    one whole loop: Mode Manual, the %d timed frames at Progress (i + 0.5) / %d (what Auto Loop "
            "draws over its 4 s loop: crack, break and fall), other parameters default\n",
            options.loopSweep, options.loopSweep);
    } else {
        std::printf(
            "glass:    Mode Manual, Progress %.1f (mid-shatter: what Auto Loop draws at %.1f of its 4 s loop), "
            "other parameters default\n",
            double(kManualProgress), double(kManualProgress));
    }
    bool anyDebris = false;
    for (const OutputSize& size : options.sizes) anyDebris = anyDebris || options.Debris(size);
    if (anyDebris) {
        std::printf(
            "glass+debris@a: as glass, plus Scope \"Person\", Material \"Solid\", Debris a, on a walking figure "
            "with alpha (drawn untimed before each frame), pieces in flight after %d warm-up frames\n",
            kDebrisWarmupFrames);
    }
    std::printf("frame: wall clock per frame of copy, voronoi, glass; glFinish after every frame, pass timing off\n");
    std::printf(
        "sections: GPU time from the plug-in's pass timing (FX_PASS_TIMES) in a separate process, from n "
        "frames\n"
        "main/vor, debris/vor: the main and debris sections over the voronoi frame of the same size\n"
        "layer/vor: the debris layer's own cost, the glass+debris frame less the glass+debris@0.00 frame (the same\n"
        "          figure, scope and material with the layer off), over the voronoi frame\n\n");

    std::printf("%-10s %-17s %9s %9s %9s %11s %13s %9s %10s %9s |", "size", "effect", "copy", "voronoi", "frame",
                "frame/copy", "frame/voronoi", "main/vor", "debris/vor", "layer/vor");
    for (const char* name : kSectionNames) std::printf(" %7s", name);
    std::printf(" %8s %3s\n", "sum", "n");
    for (const OutputSize& size : options.sizes) {
        const double copy = reporter.Ms(std::string("copy/") + size.label);
        const double voronoi = reporter.Ms(std::string("voronoi/") + size.label);
        // One row for glass and, where it was measured, one per Debris amount for glass+debris, next to the same
        // baselines.
        std::vector<std::pair<std::string, std::string>> rows{{"glass", size.label}};  // (row name, section label)
        if (options.Debris(size))
            for (float amount : options.DebrisRows()) rows.emplace_back(DebrisRow(amount), DebrisLabel(size, amount));
        const double withoutLayer = reporter.Ms(DebrisRow(0.f) + "/" + size.label);
        for (const auto& [row, label] : rows) {
            const bool first = row == "glass";
            const double frame = reporter.Ms(row + "/" + size.label);
            const bool layer = !first && row != DebrisRow(0.f);
            const auto s = sections.find(label);
            const bool have = s != sections.end() && s->second.valid;
            const double mainMs = have ? s->second.ms[5] : NAN, debrisMs = have ? s->second.ms[7] : NAN;
            std::printf("%-10s %-17s %s %s %s %s %s %s %s %s |", first ? size.label : "", row.c_str(),
                        first ? Cell(copy, 9).c_str() : "         ", first ? Cell(voronoi, 9).c_str() : "         ",
                        Cell(frame, 9).c_str(), Cell(frame / copy, 11, 1).c_str(), Cell(frame / voronoi, 13).c_str(),
                        Cell(mainMs / voronoi, 9).c_str(), Cell(layer ? debrisMs / voronoi : NAN, 10).c_str(),
                        Cell(layer ? (frame - withoutLayer) / voronoi : NAN, 9).c_str());
            for (int k = 0; k < kSectionCount; ++k) std::printf(" %s", Cell(have ? s->second.ms[k] : NAN, 7).c_str());
            std::printf(" %s %3d\n", Cell(have ? s->second.Sum() : NAN, 8).c_str(), have ? s->second.frames : 0);
        }
    }

    const auto a720 = sections.find("1280x720");
    const auto a2160 = sections.find("3840x2160");
    if (a720 != sections.end() && a2160 != sections.end() && a720->second.Analysis() > 0.0) {
        std::printf("\nanalysis (stab + fields): 720p %.2f ms, 4K %.2f ms; analysis(4K)/analysis(720p) = %.2f\n",
                    a720->second.Analysis(), a2160->second.Analysis(),
                    a2160->second.Analysis() / a720->second.Analysis());
    } else {
        std::printf("\nanalysis(4K)/analysis(720p): not measured (needs 720 and 2160 with pass timing)\n");
    }
    bool padded = false;
    for (const OutputSize& size : options.sizes) {
        const auto s = sections.find(size.label);
        padded = padded || (s != sections.end() && s->second.frames < kFramesPerTimingLine);
    }
    if (padded) {
        std::printf(
            "section windows: n frames at the size plus 30 - n frames of a 240x8 padding instance, whose "
            "own time per frame (measured next to each window) is subtracted; padding ms per frame:");
        for (const OutputSize& size : options.sizes) {
            std::vector<std::string> labels{size.label};
            for (float amount : options.DebrisRows()) labels.push_back(DebrisLabel(size, amount));
            for (const std::string& label : labels) {
                const auto p = sections.find("padding/" + label);
                if (p != sections.end())
                    std::printf(" %s %.2f (analysis %.2f)", label.c_str(), p->second.Sum(), p->second.Analysis());
            }
        }
        std::printf("\n");
    }
    if (!sectionsError.empty()) std::printf("pass timing: %s\n", sectionsError.c_str());
}

// The bin passes' own time: "pre" of the plug-in less "pre" of its full-loops build, which draws the pre pass
// alone, at each size; and the full loops' "main" next to the plug-in's.
void PrintBins(const char* self, const Options& options, const TableReporter& reporter,
               const std::map<std::string, SectionTimes>& sections)
{
    Options full = options;
    full.plugin = options.binsPlugin;
    full.debrisHeights.clear();
    std::string error;
    std::printf("\nbins: glass's sections with %s (no bin passes)...\n", full.plugin.c_str());
    std::fflush(stdout);
    const std::map<std::string, SectionTimes> without = RunSectionsInChild(self, full, &error);
    for (const OutputSize& size : options.sizes) {
        const auto with = sections.find(size.label);
        const auto plain = without.find(size.label);
        if (with == sections.end() || plain == without.end() || !with->second.valid || !plain->second.valid) continue;
        const double voronoi = reporter.Ms(std::string("voronoi/") + size.label);
        const double pre = with->second.ms[3], prePlain = plain->second.ms[3];
        std::printf(
            "%-10s pre %.2f ms, pre without lists %.2f ms: bins %.2f ms (%.2f voronoi); main %.2f ms, main "
            "with the full loops %.2f ms (%.2f voronoi)\n",
            size.label, pre, prePlain, pre - prePlain, (pre - prePlain) / voronoi, with->second.ms[5],
            plain->second.ms[5], plain->second.ms[5] / voronoi);
    }
    if (!error.empty()) std::printf("bins: %s\n", error.c_str());
}

int Main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(&argc, argv, &options)) return 2;
    if (options.sectionsChild) return RunSectionsChild(options);

        // Whole frames are timed without pass timing: it waits for the GPU after every frame. The plug-in reads the
        // variable when it is loaded, below.
#if defined(_WIN32)
    _putenv_s("FX_PASS_TIMES", "");
#else
    unsetenv("FX_PASS_TIMES");
#endif

    BenchHost host;
    std::string error;
    if (!host.Create(true, options.plugin, &error)) {
        std::fprintf(stderr, "vexa_bench: %s\n", error.c_str());
        host.Release();
        return 1;
    }
    for (const OutputSize& size : options.sizes) {
        // (pass, Debris amount): the baselines, glass, and glass+debris once per amount.
        std::vector<std::pair<Pass, float>> passes{
            {Pass::Copy, 0.f}, {Pass::Voronoi, 0.f}, {Pass::Glass, kDefaultDebrisAmount}};
        if (options.Debris(size))
            for (float amount : options.DebrisRows()) passes.emplace_back(Pass::GlassDebris, amount);
        for (const auto& [pass, amount] : passes) {
            const std::string name =
                (pass == Pass::GlassDebris ? DebrisRow(amount) : std::string(PassName(pass))) + "/" + size.label;
            const bool glass = pass == Pass::Glass || pass == Pass::GlassDebris;
            benchmark::RegisterBenchmark(
                name.c_str(), [&host, &options, size, pass = pass, amount = amount](
                                  benchmark::State& state) { RunPass(state, host, size, pass, amount, options); })
                ->Iterations(glass ? options.GlassFrames(size, pass == Pass::GlassDebris)
                                   : options.Counts(size).baseline)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::map<std::string, SectionTimes> sections;
    std::string sectionsError;
    if (options.sections) {
        std::printf("\nper-section pass timing in a child process...\n");
        std::fflush(stdout);
        sections = RunSectionsInChild(argv[0], options, &sectionsError);
    } else {
        sectionsError = "skipped (--no-sections)";
    }
    PrintTable(options, host, reporter, sections, sectionsError);
    if (!options.binsPlugin.empty()) PrintBins(argv[0], options, reporter, sections);
    host.Release();
    benchmark::Shutdown();
    return 0;
}

}  // namespace
}  // namespace vexa::bench

int main(int argc, char** argv)
{
    return vexa::bench::Main(argc, argv);
}
