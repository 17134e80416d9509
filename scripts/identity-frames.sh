#!/usr/bin/env bash
# identity-frames.sh: renders seven cases with vexahost through two builds of the plug-in and compares the PNG
# frames byte for byte. For changes that must not move a pixel (speed work): keep a copy of the plug-in built
# before the change, then
#   scripts/identity-frames.sh OLD/VexaGlass.so build/VexaGlass.so [WORK_FOLDER]
# Exit code 0 when every frame of every case is identical.
set -euo pipefail
if [[ $# -lt 2 ]]; then
    echo "usage: $0 REFERENCE_PLUGIN CANDIDATE_PLUGIN [WORK_FOLDER]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
vexahost=${VEXAHOST:-$here/build/host/tool/vexahost}
reference=$1
candidate=$2
work=${3:-$(mktemp -d)}
mkdir -p "$work"

# name | vexahost arguments
cases=(
    "mid_shatter|--demo card --size 960x540 --set Mode=Manual --set Progress=0.6 --frames 1"
    "whole_loop|--demo card --size 480x270 --fps 6"
    "figure_inertia_2|--demo figure --size 480x270 --set Scope=Person --set Inertia=2 --fps 12 --frames 12"
    "debris_solid|--demo debris --size 480x270 --set Debris=1 --fps 12 --frames 16"
    "debris_gas_fire|--demo debris --size 480x270 --set Material=Gas_Fire --set Debris=1 --fps 12 --frames 16"
    "render_scale_50|--demo card --size 960x540 --set Render_Scale=50% --set Mode=Manual --set Progress=0.6 --frames 2"
    "glass_only|--demo card --size 480x270 --set Content=Glass_Only --fps 3"
)

failed=0
for entry in "${cases[@]}"; do
    name=${entry%%|*}
    read -r -a args <<<"${entry#*|}"
    for side in reference candidate; do
        plugin=${!side}
        rm -rf "${work:?}/$side/$name"
        mkdir -p "$work/$side/$name"
        "$vexahost" --plugin "$plugin" -q --progress off "${args[@]}" --png "$work/$side/$name" >/dev/null
    done
    frames=0
    differ=0
    for f in "$work/reference/$name"/*.png; do
        frames=$((frames + 1))
        cmp -s "$f" "$work/candidate/$name/$(basename "$f")" || differ=$((differ + 1))
    done
    if [[ $frames -eq 0 ]]; then
        echo "$name: no frames rendered" >&2
        failed=1
    elif [[ $differ -ne 0 ]]; then
        echo "$name: $differ of $frames frames differ"
        failed=1
    else
        echo "$name: $frames frames identical"
    fi
done
exit $failed
