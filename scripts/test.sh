#!/usr/bin/env bash
# Fresh machine to green tests: installs packages, configures, builds with warnings as errors, runs ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh"
# The C++ files this change touches must be formatted as .clang-format says (scripts/format-check.sh).
"$root/scripts/format-check.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_WERROR=ON
cmake --build "$build" --parallel "$(nproc)"
# Software GL for every test: no GPU is needed or used.
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe EGL_PLATFORM=surfaceless
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
# The test program again under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, in its own
# build directory (no benchmarks, no vexahost). Any report fails the run. Mesa's driver and its LLVM JIT keep
# allocations to the end of the process; fuzz/lsan.supp suppresses leaks allocated from inside those
# libraries only. Warnings are not errors there: GCC's instrumentation gives false maybe-uninitialized
# warnings inside <regex>, and the build above already checks warnings. VEXA_SANITIZE_FILTER (a gtest
# filter) changes what runs; the default leaves out the vexahost tests (not built there) and the soak cycle
# test, which runs in the plain build above.
# -O1 -g1: instrumented code at -O2 with full debug information was the largest part of the test command's time to
# compile (9 minutes of 20 on two cores, against under 4); reports keep their file and line, and the tests' time
# is Mesa's, which is not instrumented.
asan="${VEXA_ASAN_BUILD_DIR:-$build-asan}"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_WERROR=OFF -DVEXA_SANITIZE=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  -DVEXA_BUILD_BENCH=OFF -DVEXA_BUILD_VEXAHOST=OFF >/dev/null
cmake --build "$asan" --target vexa_tests --parallel "$(nproc)"
(
  cd "$asan"
  # alloc_dealloc_mismatch=0: LLVM 15 (Mesa's JIT) frees its memory buffers, made with new, with free().
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:alloc_dealloc_mismatch=0:detect_odr_violation=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
  # One shard per core, each a process of its own (gtest sharding); any failing shard fails the run.
  shards="$(nproc)"
  pids=()
  for ((i = 0; i < shards; ++i)); do
    GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" ./tests/vexa_tests --gtest_brief=1 \
      --gtest_filter="${VEXA_SANITIZE_FILTER:--Vexahost*:Soak.InstantiateRenderDeinstantiateCycles*}" &
    pids+=($!)
  done
  status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  exit "$status"
)
# The kit under ThreadSanitizer, in a build directory of its own that makes nothing else: a host's audio thread
# writes beat info while frames render (tests/tsan). Any report fails the run.
tsan="${VEXA_TSAN_BUILD_DIR:-$build-tsan}"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_WERROR=OFF -DVEXA_TSAN=ON >/dev/null
cmake --build "$tsan" --parallel "$(nproc)"
TSAN_OPTIONS="halt_on_error=1" LP_NUM_THREADS=0 "$tsan/tests/tsan/vexa_tsan_tests" --gtest_brief=1
# One minute of fuzzing plugMain (libFuzzer needs clang, which deps.sh installs). A crash, a sanitizer report
# or a broken host-boundary rule fails the run; the reproducer is left in the fuzz build's artifacts/ folder.
if command -v clang >/dev/null && command -v clang++ >/dev/null; then
  VEXA_FUZZ_BUILD_DIR="${VEXA_FUZZ_BUILD_DIR:-$build-fuzz}" "$root/scripts/fuzz.sh" -max_total_time=60
else
  echo "test.sh: clang not found, the fuzz run is skipped"
fi
# VEXA_WINDOWS=1 adds the Windows job: VexaGlass.dll cross-built, tested under Wine, frames compared with the .so.
if [ "${VEXA_WINDOWS:-0}" = 1 ]; then
  VEXA_BUILD_DIR="$build" "$root/scripts/windows.sh"
fi
