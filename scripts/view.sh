#!/usr/bin/env bash
# Fresh machine to the live window: installs the packages, builds the plug-in and vexaview (the same build as the
# tests), then opens the window on the built-in demo. Needs a desktop (an X11 display); on a machine without
# one, try it with `xvfb-run -a scripts/view.sh --script FILE` (see host/view/README.md).
# VEXA_BUILD_DIR chooses another build folder; extra arguments go to vexaview (e.g. -i clip.mp4 --set Spin=3).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)" --target vexaview

if [ -z "${DISPLAY:-}" ]; then
  echo "view.sh: no DISPLAY: vexaview needs a desktop (or run: xvfb-run -a scripts/view.sh --script FILE)" >&2
fi
exec "$build/host/view/vexaview" "$@"
