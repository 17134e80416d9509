#!/usr/bin/env bash
# Fresh machine to the demo: installs the packages, builds the plug-in and vexahost (the same build as the tests), then renders
# the built-in demo through the plug-in to out/ as an MP4 and a contact sheet.
# VEXA_BUILD_DIR and VEXA_DEMO_OUT choose other folders; extra arguments go to vexahost (e.g. --set Spin=3).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$root/build}"
out="${VEXA_DEMO_OUT:-$root/out}"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" --target vexahost

# Without a GPU, Mesa's software renderer (llvmpipe) draws through EGL's surfaceless platform.
# 1280x720 at 12 frames a second over one 4-second loop of the shatter: about 15 seconds on two cores.
mkdir -p "$out"
"$build/host/tool/vexahost" --size 1280x720 --fps 12 --duration 4 \
  --video "$out/vexa-glass-demo.mp4" --sheet "$out/vexa-glass-sheet.png" "$@"
echo "Demo written to $out/vexa-glass-demo.mp4 and $out/vexa-glass-sheet.png"
