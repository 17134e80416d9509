#!/usr/bin/env bash
# The Windows build, from Linux: cross-builds VexaGlass.dll with mingw-w64 (GLEW compiled from Debian's glew
# source package), checks its export and import tables, runs the Windows test program under Wine in Xvfb on
# Mesa's llvmpipe, and compares the DLL's frames with those of the Linux library for a table of cases.
#
# Environment (all optional):
#   VEXA_WINDOWS_BUILD_DIR  the cross build (default: build-windows); holds the Wine prefix too
#   VEXA_BUILD_DIR          the Linux build that renders the reference frames (default: build, as scripts/test.sh)
#   VEXA_WINE_TIMEOUT       seconds allowed for each Wine run (default: 1200)
#   VEXA_DIST_DIR           when set, stripped copies of VexaGlass.dll and the Linux VexaGlass.so are put there
#   VEXA_WINDOWS_STEPS      "build" stops after the builds and the table checks (scripts/release.sh uses it)
# Arguments are passed to the Windows test program (e.g. --gtest_filter=PluginDll.*).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
winbuild="${VEXA_WINDOWS_BUILD_DIR:-$root/build-windows}"
linbuild="${VEXA_BUILD_DIR:-$root/build}"
wine_timeout="${VEXA_WINE_TIMEOUT:-1200}"
mingw=x86_64-w64-mingw32

started=$SECONDS
step_started=$SECONDS
timings=()
step() { printf '\n== %s\n' "$*"; }
done_step() {
  timings+=("$(printf '%-34s %4ds' "$1" $((SECONDS - step_started)))")
  step_started=$SECONDS
}

# ---------------------------------------------------------------- packages
step "Packages"
# The Linux build renders the reference frames; the rest is the cross compiler and Wine.
"$root/scripts/deps.sh" \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest \
  wine wine64 xvfb xauth libgl1 libglx-mesa0 libgl1-mesa-dri \
  libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxinerama1 libxxf86vm1 libxfixes3 zip unzip
done_step "packages"

# ---------------------------------------------------------------- GLEW sources (Debian's glew source package)
step "GLEW 2.2 sources"
"$root/scripts/glew-sources.sh" "$winbuild/_deps/glew"
ls "$winbuild"/_deps/glew/glew_2.2.*.orig.tar.*
done_step "GLEW sources"

# ---------------------------------------------------------------- cross build
step "Cross build ($winbuild)"
cmake -S "$root" -B "$winbuild" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_WERROR=ON -DVEXA_BUILD_BENCH=OFF -DVEXA_BUILD_VEXAHOST=OFF
cmake --build "$winbuild" --parallel "$(nproc)" --target VexaGlass vexa_win_tests vexa_frames
dll="$winbuild/VexaGlass.dll"
done_step "cross build"

# ---------------------------------------------------------------- export and import tables
step "Export and import tables"
dump="$($mingw-objdump -p "$dll")"
exports="$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR > 1 && NF { print $NF }' | LC_ALL=C sort | tr '\n' ' ')"
imports="$(printf '%s\n' "$dump" | awk '/DLL Name:/ { print tolower($3) }' | LC_ALL=C sort | tr '\n' ' ')"
echo "exports: $exports"
echo "imports: $imports"
[ "$exports" = "SetLogCallback plugMain " ] || { echo "FAIL: the DLL must export exactly plugMain and SetLogCallback" >&2; exit 1; }
[ "$imports" = "kernel32.dll msvcrt.dll opengl32.dll " ] || { echo "FAIL: the DLL imports more than system DLLs" >&2; exit 1; }
done_step "export/import check"

# ---------------------------------------------------------------- Linux reference
step "Linux build for the reference frames ($linbuild)"
if [ ! -f "$linbuild/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$linbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_WERROR=ON  # as scripts/test.sh
fi
cmake --build "$linbuild" --parallel "$(nproc)" --target VexaGlass vexa_frames
done_step "Linux build"

if [ -n "${VEXA_DIST_DIR:-}" ]; then
  # What a VJ installs: the one file, without debug information, in the host's FFGL plug-in folder.
  mkdir -p "$VEXA_DIST_DIR"
  $mingw-strip -o "$VEXA_DIST_DIR/VexaGlass.dll" "$dll"
  strip -o "$VEXA_DIST_DIR/VexaGlass.so" "$linbuild/VexaGlass.so"
  ls -l "$VEXA_DIST_DIR"
fi
if [ "${VEXA_WINDOWS_STEPS:-all}" = build ]; then
  exit 0
fi

# ---------------------------------------------------------------- Wine
export WINEPREFIX="$winbuild/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Software GL, reporting exactly OpenGL 4.1 core / GLSL 4.10: the least a host must offer.
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=410

# Runs a command line in a fresh Xvfb, waits for wineserver so Xvfb does not go away under Wine, passes the
# exit code on. Every Wine run has a time limit.
in_xvfb() {
  timeout --kill-after=30 "$wine_timeout" xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash -c "$1"' ; rc=$?; wineserver -w; exit $rc'
}

step "Wine prefix ($WINEPREFIX)"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  in_xvfb "wine wineboot -i"
  # A crash must end the process, not open a dialog that waits for a click that never comes.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  wineserver -w
fi
done_step "Wine prefix"

status=0
step "Windows tests under Wine"
test_args=""
(($#)) && test_args="$(printf ' %q' "$@")"
if ! (cd "$winbuild" && in_xvfb "wine vexa_win_tests.exe --gtest_color=no$test_args"); then
  echo "FAIL: Windows tests" >&2
  status=1
fi
done_step "Windows tests (Wine)"

# ---------------------------------------------------------------- frames: DLL under Wine against the .so
step "Frames: VexaGlass.dll under Wine against VexaGlass.so"
frames="$winbuild/frames"  # the Windows render below names it relative to $winbuild
rm -rf "$frames"
mkdir -p "$frames/linux" "$frames/windows"
(
  export EGL_PLATFORM=surfaceless
  unset MESA_GL_VERSION_OVERRIDE MESA_GLSL_VERSION_OVERRIDE
  "$linbuild/tests/frames/vexa_frames" render "$linbuild/VexaGlass.so" "$frames/linux"
)
done_step "frames, Linux"
# A relative path: no drive mapping to know. (winepath would start a wineserver outside Xvfb, which the next
# Wine run would then join without a display.)
(cd "$winbuild" && in_xvfb "wine tests/frames/vexa_frames.exe render VexaGlass.dll frames/windows")
done_step "frames, Windows (Wine)"
if ! "$linbuild/tests/frames/vexa_frames" compare "$frames/linux" "$frames/windows" 1; then
  echo "FAIL: the DLL's frames differ from the Linux library's" >&2
  status=1
fi
done_step "frame comparison"

# ---------------------------------------------------------------- the release archive, as a VJ gets it
step "Release archive: unpacked, its DLL under Wine against VexaGlass.so"
release="$winbuild/release"  # relative names below, as for the frames
rm -rf "$release" "$frames/release"
mkdir -p "$release/dll" "$release/unpacked" "$frames/release"
$mingw-strip -o "$release/dll/VexaGlass.dll" "$dll"
VEXA_RELEASE_PLATFORMS=windows VEXA_RELEASE_DLL="$release/dll/VexaGlass.dll" VEXA_RELEASE_DIR="$release" \
  VEXA_BUILD_DIR="$linbuild" "$root/scripts/release.sh"
(cd "$release/unpacked" && unzip -q ../vexa-glass-*-windows-x64.zip)
unpacked="$(cd "$release/unpacked" && echo vexa-glass-*-windows-x64)"
if ! (cd "$release/unpacked/$unpacked" && sha256sum --quiet -c SHA256SUMS && test -f INSTALL.txt -a -f parameters.html -a -f parameters/looks.png); then
  echo "FAIL: the Windows archive's sums or files" >&2
  status=1
fi
(cd "$winbuild" && in_xvfb "wine tests/frames/vexa_frames.exe render release/unpacked/$unpacked/VexaGlass.dll frames/release")
if ! "$linbuild/tests/frames/vexa_frames" compare "$frames/linux" "$frames/release" 1; then
  echo "FAIL: the archive's DLL renders differently from VexaGlass.so" >&2
  status=1
fi
done_step "release archive (Wine)"

printf '\n== Times\n'
printf '%s\n' "${timings[@]}"
printf '%-34s %4ds\n' "total" $((SECONDS - started))
exit $status
