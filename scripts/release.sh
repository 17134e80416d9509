#!/usr/bin/env bash
# What a VJ downloads: versioned archives in dist/ (VEXA_RELEASE_DIR).
#   vexa-glass-VERSION-windows-x64.zip     VexaGlass.dll, INSTALL.txt (with troubleshooting), the parameter
#                                          gallery as a web page (parameters.html and its pictures), SHA256SUMS
#   vexa-glass-VERSION-linux-x86_64.tar.gz VexaGlass.so, vexahost, vexaview, the shipped looks (presets/),
#                                          README.txt, the gallery page, SHA256SUMS
# plus dist/SHA256SUMS over the archives. VERSION is the project version of CMakeLists.txt.
#
# The Linux files come from a Release build of their own (VEXA_RELEASE_BUILD_DIR, default build-release) with
# VEXA_RELEASE_TOOLS on: no path of that build folder is baked into the tools (checked here), so a tool that
# is moved away from VexaGlass.so says to put the plug-in beside it or pass --plugin.
#
# Environment (all optional):
#   VEXA_BUILD_DIR          the developer build the Windows job uses (default build)
#   VEXA_RELEASE_BUILD_DIR  the Release build of the Linux files (default build-release)
#   VEXA_RELEASE_DIR        where the archives go (default dist)
#   VEXA_RELEASE_PLATFORMS  "windows linux" (default), or one of them
#   VEXA_RELEASE_DLL        an already built VexaGlass.dll to pack (the Windows job passes its own); otherwise
#                           scripts/windows.sh cross-builds it (its build steps only)
# scripts/windows.sh (the Windows job) unpacks the Windows archive and loads its DLL under Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$root/build}"
release_build="${VEXA_RELEASE_BUILD_DIR:-$root/build-release}"
dist="${VEXA_RELEASE_DIR:-$root/dist}"
platforms="${VEXA_RELEASE_PLATFORMS:-windows linux}"
version="$(sed -n 's/^project(VexaGlass VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || { echo "release.sh: no project version in CMakeLists.txt" >&2; exit 1; }

"$root/scripts/deps.sh" zip
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$dist"

# Files of a staged folder with their SHA-256 sums, in SHA256SUMS inside it.
sums() { (cd "$1" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS); }
# The parameter gallery as one web page with its pictures (a browser shows it; Notepad would show Markdown raw).
gallery() {
  awk -v title="Vexa Glass $version: parameters and looks" -f "$root/scripts/md2html.awk" \
    "$root/docs/parameters.md" >"$1/parameters.html"
  mkdir -p "$1/parameters"
  cp "$root"/docs/parameters/*.png "$1/parameters/"
  # Every picture the page shows must be there.
  local picture
  for picture in $(grep -o 'src="[^"]*"' "$1/parameters.html" | sed 's/^src="//; s/"$//'); do
    [ -f "$1/$picture" ] || { echo "release.sh: the gallery shows $picture, which is missing" >&2; exit 1; }
  done
}
archives=()

if [[ " $platforms " == *" windows "* ]]; then
  dll="${VEXA_RELEASE_DLL:-}"
  if [ -z "$dll" ]; then
    VEXA_WINDOWS_STEPS=build VEXA_DIST_DIR="$work/win-build" VEXA_BUILD_DIR="$build" "$root/scripts/windows.sh"
    dll="$work/win-build/VexaGlass.dll"
  fi
  name="vexa-glass-$version-windows-x64"
  stage="$work/$name"
  mkdir -p "$stage"
  cp "$dll" "$stage/VexaGlass.dll"
  sed "s/@VERSION@/$version/g" "$root/scripts/release/INSTALL-windows.txt" | sed 's/$/\r/' >"$stage/INSTALL.txt"
  gallery "$stage"
  sums "$stage"
  rm -f "$dist/$name.zip"
  (cd "$work" && zip -q -r -X "$dist/$name.zip" "$name")
  archives+=("$name.zip")
fi

if [[ " $platforms " == *" linux "* ]]; then
  cmake -S "$root" -B "$release_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXA_RELEASE_TOOLS=ON \
    -DVEXA_BUILD_TESTS=OFF -DVEXA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$release_build" --parallel "$(nproc)" --target VexaGlass vexahost vexaview
  name="vexa-glass-$version-linux-x86_64"
  stage="$work/$name"
  mkdir -p "$stage/presets"
  # Without debug information; the tools load VexaGlass.so from their own folder.
  strip -o "$stage/VexaGlass.so" "$release_build/VexaGlass.so"
  strip -o "$stage/vexahost" "$release_build/host/tool/vexahost"
  strip -o "$stage/vexaview" "$release_build/host/view/vexaview"
  for tool in vexahost vexaview; do
    if grep -q -F "$release_build" "$stage/$tool"; then
      echo "release.sh: $tool still holds the path of the build folder $release_build" >&2
      exit 1
    fi
  done
  cp "$root"/presets/*.json "$stage/presets/"
  sed "s/@VERSION@/$version/g" "$root/scripts/release/README-linux.txt" >"$stage/README.txt"
  gallery "$stage"
  sums "$stage"
  tar -C "$work" --owner=0 --group=0 -czf "$dist/$name.tar.gz" "$name"
  archives+=("$name.tar.gz")
fi

(cd "$dist" && sha256sum "${archives[@]}" >SHA256SUMS && cat SHA256SUMS)
echo "release.sh: archives of Vexa Glass $version in $dist"
