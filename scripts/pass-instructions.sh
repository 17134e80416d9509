#!/usr/bin/env bash
# pass-instructions.sh: what each GL pass of a vexahost run costs, in instructions, whatever the machine's load.
# llvmpipe compiles every fragment shader and every texture-sampling function into a function of its own;
# callgrind counts each one's instructions and the rasteriser's calls of it (one call per 4 x 4 block, so the
# calls tell the area drawn: 128,104 for a full 1920 x 1080 pass, about 8,100 for a 480 x 270 analysis pass).
#   scripts/pass-instructions.sh [--plugin FILE] [vexahost arguments]
#   e.g. scripts/pass-instructions.sh --demo card --size 1920x1080 --set Mode=Manual --set Progress=0.6 --frames 3
# Prints one line per shader, largest first: instructions (inclusive of its sampling calls), blocks drawn,
# instructions per block. The JIT functions have no names: tell the passes apart by their block counts and by
# what changes when a pass is switched off. Compare builds on these per-shader figures or on the difference of
# an N-frame and a 1-frame run, not on a run's total: the first frame compiles every shader not yet in Mesa's
# shader cache. Slow: about two minutes per 1080p frame. VEXAHOST and VEXA_CALLGRIND_OUT override the defaults.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
vexahost=${VEXAHOST:-$root/build/host/tool/vexahost}
out=${VEXA_CALLGRIND_OUT:-$(mktemp -d)/passes.cg}

LP_NUM_THREADS=0 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe EGL_PLATFORM=${EGL_PLATFORM:-surfaceless} \
    valgrind --tool=callgrind --callgrind-out-file="$out" "$vexahost" -q --progress off "$@" >/dev/null 2>&1
echo "callgrind output: $out"
callgrind_annotate --tree=caller --inclusive=yes --threshold=100 "$out" | python3 -c '
import re, sys
blocks, rows = 0, []
for line in sys.stdin:
    m = re.match(r"\s*[\d,]+ \(.*\)\s+<\s+\S+ \(([\d,]+)x\) \[.*swrast", line)
    if m:
        blocks += int(m.group(1).replace(",", ""))
        continue
    m = re.match(r"\s*([\d,]+) \(.*\)\s+\*\s+\?\?\?:(0x[0-9a-f]+) \[\?\?\?\]", line)
    if m:
        if blocks:
            rows.append((int(m.group(1).replace(",", "")), m.group(2), blocks))
        blocks = 0
    elif not line.strip():
        blocks = 0
rows.sort(reverse=True)
print("%14s %10s %12s  shader" % ("instructions", "blocks", "per block"))
for ir, fn, n in rows:
    print("%14d %10d %12.0f  %s" % (ir, n, ir / n, fn))
print("%14d  every shader" % sum(r[0] for r in rows))
'
