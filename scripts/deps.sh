#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when any is missing, plus any packages
# named as arguments (what one script needs beyond the common set: the Windows job's cross compiler and Wine,
# the gallery's font, the release's zip). The one place where packages are installed.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libglew-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libglx-mesa0
  libgtest-dev libgmock-dev libbenchmark-dev glslang-tools
  libcli11-dev libstb-dev ffmpeg
  clang libclang-rt-14-dev clang-format
  libglfw3-dev libimgui-dev nlohmann-json3-dev xvfb xauth  # vexaview: window, panel, presets; tests in Xvfb
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # A machine that has just booted may be installing its own updates: wait for the package lock rather than
  # fail at once.
  $SUDO apt-get update -q || true
  $SUDO apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi
