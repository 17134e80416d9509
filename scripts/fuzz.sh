#!/usr/bin/env bash
# Builds and runs the plugMain fuzzer (libFuzzer, clang) in its own build directory.
#   scripts/fuzz.sh                      long run until stopped (Ctrl-C), corpus kept in $build/corpus
#   scripts/fuzz.sh -max_total_time=60   any libFuzzer flags; the CI run uses this one
#   scripts/fuzz.sh crash-<hash>         replays one input (a file argument runs just that file)
# Environment: VEXA_FUZZ_BUILD_DIR (default build-fuzz), VEXA_FUZZ_JOBS (parallel fuzzing processes, long runs).
# Exits non-zero when the fuzzer finds a crash, a sanitizer report or a broken host-boundary rule; the
# reproducer is written to $build/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang is needed (Debian: clang libclang-rt-14-dev)" >&2
  exit 2
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_FUZZ=ON \
  -DVEXA_BUILD_TESTS=OFF -DVEXA_BUILD_BENCH=OFF -DVEXA_BUILD_HOST=OFF >/dev/null
cmake --build "$build" --target vexa_fuzz_plugmain --parallel "$(nproc)"

export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe EGL_PLATFORM=surfaceless
# Mesa keeps driver caches alive to the end of the process; only leaks in our own code matter, and the
# target itself checks that no instance outlives an input.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="abort_on_error=1:detect_odr_violation=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

mkdir -p "$build/corpus" "$build/artifacts"
# -timeout catches hangs only: the target bounds each input's drawing (kFieldTexelBudget), which takes well
# under a minute even on a busy two-core machine.
flags=(-timeout=300 -rss_limit_mb=6144 -max_len=512 "-artifact_prefix=$build/artifacts/")
# Seed inputs, one call per line (format in fuzz/plugmain_fuzz.cpp).
seed() { printf "$(printf '%s' "$2" | tr -d ' \n' | sed 's/../\\x&/g')" >"$build/corpus/$1"; }
if [ -z "$(ls -A "$build/corpus")" ]; then
  # instantiate 64x36; Mode Manual; Progress 0.5; time 10 s; beat; draw; time; draw; resize 100x37; draw;
  # deinstantiate
  seed frame "12 00 01 01 06 04 01 01
              08 01 00 00 0a 10 01 01
              08 01 00 02 0a 08 01 01
              14 01 00 06 80 02 00 00 01
              26 01 00 0a 40 0a 04 01
              11 01 00 01 00 01 01 01 00 00 40 40
              14 01 00 06 81 02 00 00 01
              11 01 00 01 00 01 01 01 00 00 40 40
              17 01 00 01 01 07 05 01
              11 01 00 01 00 01 01 01 02 03 30 20
              13 01 00 00 00 00 00"
  # instantiate; Material Fragment, Debris 1, Motion on, Render Scale 50 %; two frames
  seed debris "12 00 01 01 06 04 01 01
               08 01 00 16 0a 20 01 01
               08 01 00 13 0a 10 01 01
               08 01 00 0f 0a 10 01 01
               08 01 00 1c 0a 30 01 01
               14 01 00 06 80 02 00 00 01
               11 01 00 01 00 01 01 01 00 00 40 40
               14 01 00 06 81 02 00 00 01
               11 01 00 01 00 01 01 01 00 00 40 40"
  # global queries: count, name, type, range, display name, element name, caps
  seed queries "04 00 00 00 00 00  05 00 03  0f 00 03  29 00 03 01  33 00 10 03 01 01 01  23 00 00 00 01 01
                0a 00 00 0a"
fi

if (($# == 1)) && [ -f "$1" ]; then
  exec "$build/fuzz/vexa_fuzz_plugmain" "$1"
fi
jobs=()
if [ -n "${VEXA_FUZZ_JOBS:-}" ]; then jobs=(-jobs="$VEXA_FUZZ_JOBS" -workers="$VEXA_FUZZ_JOBS"); fi
exec "$build/fuzz/vexa_fuzz_plugmain" "${flags[@]}" "${jobs[@]}" "$@" "$build/corpus"
