#!/usr/bin/env bash
# Downloads Debian's glew source package (GLEW 2.2: the upstream release with the generated src/glew.c) into
# the folder given as the argument, unless an archive is already there. The Windows build compiles GLEW from it
# (cmake/GlewWindows.cmake runs this script when it configures); Debian ships no Windows build of GLEW.
# apt needs a deb-src entry for it: one mirroring the binary sources is added when there is none.
set -euo pipefail
dir="${1:?usage: glew-sources.sh FOLDER}"
mkdir -p "$dir"
if compgen -G "$dir/glew_2.2.*.orig.tar.*" >/dev/null; then
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  src_list=/etc/apt/sources.list.d/debian.sources
  [ -f "$src_list" ] || { echo "glew-sources.sh: no $src_list to derive a deb-src entry from" >&2; exit 1; }
  sed 's/^Types: deb$/Types: deb-src/' "$src_list" | $SUDO tee /etc/apt/sources.list.d/vexa-deb-src.sources >/dev/null
  $SUDO apt-get update -q -o DPkg::Lock::Timeout=600
fi
(cd "$dir" && apt-get source --download-only glew)
compgen -G "$dir/glew_2.2.*.orig.tar.*" >/dev/null || { echo "glew-sources.sh: no GLEW 2.2 archive in $dir" >&2; exit 1; }
