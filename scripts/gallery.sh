#!/usr/bin/env bash
# The parameter gallery: renders, with vexahost, one contact strip per parameter (the built-in demo at four or
# five values of that parameter, everything else at its default, mid-shatter where that shows it) into
# docs/parameters/NAME.png, and writes docs/parameters.md with a short description, the range and default (as
# the plug-in reports them) and the strip of every parameter.
# Arguments: parameter names to render again (default: all); the page is always written whole.
# Environment: VEXA_BUILD_DIR (default build), VEXA_GALLERY_DIR (default docs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VEXA_BUILD_DIR:-$root/build}"
docs="${VEXA_GALLERY_DIR:-$root/docs}"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

"$root/scripts/deps.sh" fonts-dejavu-core  # the strips' labels
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel "$(nproc)" --target vexahost
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe EGL_PLATFORM=surfaceless
vexahost="$build/host/tool/vexahost"

cell_w=208 cell_h=117  # 16:9
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$docs/parameters"

# Mid-shatter: Manual progress 0.6 shows cracks, shards in flight and empty glass at once.
mid="Mode=Manual;Progress=0.6"
moving="--fps 12 --frames 24"  # two seconds of the moving figure, for what needs motion history
# Debris shows best on the whole figure, before its shards fly: three seconds, for pieces to pile up.
pieces="Mode=Manual;Progress=0.2"
falling="--fps 12 --frames 36"

# One line a parameter: name | demo | settings (;-separated) | values (,-separated) | extra vexahost options |
# what a VJ should know about it.
table=(
"Mode|card|Progress=0.45|Auto Loop,Manual,Beat (bars)|--start 2.6|What drives the shatter. **Auto Loop** replays it every Loop Time seconds, **Manual** hands it to the Progress slider (map it to a fader or an envelope), **Beat (bars)** locks it to the host's tempo so the glass breaks on the bar. The strip shows the same moment (2.6 s in, 120 BPM, Progress 0.45) in each mode."
"Loop_Time|card|Mode=Auto Loop|0.5,2.5,4,8,20|--start 2|How long one shatter cycle lasts: seconds in Auto Loop, bars in Beat mode. Short loops make a nervous, repeating crack; long ones a slow-motion collapse. The strip is taken 2 s in, so each loop is at a different point."
"Progress|card|Mode=Manual|0,0.25,0.5,0.75,1||The position in the shatter when Mode is Manual: 0 is the intact picture, 1 the end of the flight. Put it on a fader and scratch through the break by hand."
"Hold|card|Mode=Manual;Progress=0.55|0,0.2,0.4,0.6,0.9||How much of the loop the picture stays whole before the first shard lets go. Raise it to let the clip breathe before each break; at 0 the glass starts falling the moment the loop begins."
"Content|card|$mid|Source,Source + Glass,Glass Only||What the shards carry. **Source** is just your picture cut up, **Source + Glass** adds the cyan glass tint to flying pieces, **Glass Only** drops the picture and leaves the glass itself — crack lines and tinted panes — to lay over another layer."
"Shard_Size|card|$mid|0.05,0.1,0.2,0.3,0.4||The size of the pieces, in screen heights. Small values give fine splinters, large ones a few big slabs."
"Gravity|card|Mode=Manual;Progress=0.75|0,0.75,1.5,2.25,3||How hard the pieces fall. At 0 they float off in the blast direction; turn it up for glass that drops straight out of the frame."
"Explode|card|$mid|0,0.75,1.5,2.25,3||The outward push away from the impact point. Low values make the picture crumble in place, high values blow it apart."
"Spin|card|$mid|0,1,2,3,4||How much the flying shards rotate and tumble. Tumbling pieces flatten as they turn, catch glints and show their glass faces."
"Crack_Spread|card|Mode=Manual;Progress=0.45|0,0.5,1,1.5,2||How long the break takes to travel out from the impact point. At 0 everything lets go at once; higher values make a crack that races across the picture, with the far side breaking last."
"Edge_Glow|card|$mid|0,0.25,0.5,0.75,1||Width and brightness of the glowing crack lines and shard edges. Turn it up for neon outlines, down for clean cuts."
"Glass_Tint|card|$mid|0,0.25,0.5,0.75,1||The cyan tint on pieces in flight (with Content on Source + Glass or Glass Only). It makes the shards read as glass rather than paper."
"Empty_Glass|figure|Mode=Manual;Progress=0.45;Content=Source|0,0.25,0.5,0.75,1||How visible the glass is where your clip is transparent. With Content on Source, at 0 a keyed subject shatters cleanly with nothing around it and higher values show the whole pane, empty parts included; with the glass contents the empty pane never fades below half. The strip uses Source."
"Impact_X|card|$mid|0,0.25,0.5,0.75,1||Where the hit lands, from the left edge (0) to the right edge (1). The crack spreads and the pieces fly away from there."
"Impact_Y|card|$mid|0,0.25,0.5,0.75,1||Where the hit lands, from the bottom (0) to the top (1). A low impact throws the pieces up before they fall."
"Motion_Mode|figure|$mid|No Motion,Motion|$moving|**Motion** limits the effect to what moves: still parts of the picture stay whole and only the moving subject breaks. **No Motion** shatters everything."
"Motion|figure|$mid;Motion_Mode=Motion|0,0.25,0.5,0.75,1|$moving|With Motion Mode on, how strongly movement reveals the effect: 0 keeps the picture whole, 1 gives moving parts the full shatter."
"Motion_Sens|figure|$mid;Motion_Mode=Motion|0,0.25,0.5,0.75,1|$moving|How little movement it takes to count as motion. Raise it for slow dancers, lower it to ignore camera noise."
"Motion_Decay|figure|$mid;Motion_Mode=Motion|0,0.25,0.5,0.75,0.99|$moving|How long a movement keeps the effect alive behind it. Low values follow the subject tightly; high values leave a trail of broken glass where it has been."
"Debris|debris|$pieces|0,0.25,0.5,0.75,1|$falling|How many pieces break off the moving subject and fly as particles, on top of the shatter. Debris needs a subject: Scope on Person and a Material other than None."
"Collide|debris|$pieces;Debris=0.8|0,0.25,0.5,0.75,1|$falling|How much the debris bounces off the subject instead of passing through it."
"Ground|debris|$pieces;Debris=0.8|0,0.25,0.5,0.75,1|$falling|How solid the floor is for debris: at 1 pieces land and bounce on the bottom of the frame, at 0 they fall out of the picture."
"Material|debris|$pieces;Debris=0.8|None,Fragment,Water,Gas Fire,Sparks|$falling|What the debris is made of: none, the picture's own fragments, solid pieces, paper leaves, water, viscous drops, flames, light, sparks, sand or digital bits. **Auto** picks the effect's own choice (Solid for Glass)."
"Edge_Smooth|figure|$mid;Scope=Person|0,0.25,0.5,0.75,1|$moving|Steadies a keyed subject whose edge flickers from frame to frame (a live key, a rough matte). It shows on real keyed footage; on the clean demo figure the strip hardly changes."
"Inertia|figure|$mid|0,0.5,1,1.5,2|$moving|How the picture rides the subject's body movement, with a springy lag. At 0 the glass stays put; higher values make it swing after the dancer."
"Scope|figure|$mid|Full Frame,Person||Where the effect applies: the **Full Frame**, or only the **Person** — the subject picked out by Mask Source."
"Mask_Source|card|$mid;Scope=Person|Alpha (VexaAlpha),Luma Key||How the subject is found when Scope is Person: from the clip's **Alpha** (a keyed or transparent clip), or with a **Luma Key** that takes bright parts as the subject."
"Luma_Key|card|$mid;Scope=Person;Mask_Source=Luma Key|0,0.25,0.5,0.75,1||The brightness threshold of the luma key: parts brighter than it are the subject. Raise it to drop more of the darker background."
"Render_Scale|card|$mid|Auto,Full,75%,50%||The resolution the effect renders at. **Auto** lowers it for big outputs to keep the frame rate; **Full** always renders at output size; 75% and 50% trade sharpness for speed on slower machines."
)

# The plug-in's own table: name, display name, range and default.
"$vexahost" --list-params --list-format tsv >"$work/params.tsv"
field() { awk -F'\t' -v n="$1" -v c="$2" 'NR > 1 && $2 == n { print $c }' "$work/params.tsv"; }

# One cell: the last frame of a render, scaled down, over a grey checkerboard where it is transparent (as the
# contact sheet shows it), with the value written underneath.
cell() {  # out label settings... -- options...
  local out="$1" label="$2"
  shift 2
  rm -rf "$work/frames" && mkdir -p "$work/frames"
  "$vexahost" --size 416x234 -q --progress off --png "$work/frames/f_%03d.png" "$@"
  local last
  last="$(ls "$work/frames" | sort | tail -n 1)"
  local text="${label//:/\\:}"
  ffmpeg -v error -y -f lavfi -i "nullsrc=s=${cell_w}x${cell_h},format=gray" -i "$work/frames/$last" \
    -filter_complex "[0]geq=lum='if(mod(floor(X/8)+floor(Y/8),2),153,102)',format=rgb24[under];\
[1]scale=$cell_w:$cell_h:flags=area,format=rgba[picture];[under][picture]overlay=format=rgb,\
pad=iw:ih+24:0:0:color=0x101014,drawtext=fontfile=$font:expansion=none:text='$text':fontcolor=white:fontsize=13:\
x=(w-text_w)/2:y=h-19" -frames:v 1 "$out"
}

{
  echo "# Parameters"
  echo
  echo "What each of Vexa Glass's 29 parameters does, in pictures. Every strip is the built-in demo (\`vexahost\`)"
  echo "at four or five values of one parameter, everything else at its default, most of them mid-shatter"
  echo "(Mode Manual, Progress 0.6; the debris ones before the shatter, at Progress 0.2). Regenerate with"
  echo "\`scripts/gallery.sh\` (names as arguments render only those strips again)."
  echo
  echo "The names are the ones hosts store presets by (and \`--set\` takes); the panel shows them with blanks."
  echo
} >"$work/parameters.md"

count=0
for row in "${table[@]}"; do
  IFS='|' read -r name demo settings values extra text <<<"$row"
  sets=()
  IFS=';' read -ra parts <<<"$settings"
  for s in "${parts[@]}"; do [ -n "$s" ] && sets+=(--set "$s"); done
  IFS=',' read -ra vals <<<"$values"
  if (($#)) && [[ " $* " != *" $name "* ]]; then
    [ -f "$docs/parameters/$name.png" ] || { echo "gallery.sh: no strip for $name yet: render it too" >&2; exit 1; }
    skip=1
  else
    skip=0
  fi
  ((skip)) || echo "== $name"
  read -ra more <<<"$extra"
  [[ " $extra " == *" --frames "* ]] || more+=(--frames 1)  # one frame, unless motion needs more
  cells=()
  for ((i = 0; i < ${#vals[@]} && !skip; ++i)); do
    v="${vals[$i]}"
    out="$work/cell_$i.png"
    cell "$out" "$v" --demo "$demo" "${sets[@]}" --set "$name=$v" "${more[@]}"
    cells+=(-i "$out")
  done
  n=${#vals[@]}
  layout=""
  for ((i = 0; i < n; ++i)); do layout+="${layout:+|}$((i * (cell_w + 4)))_0"; done
  if ((!skip)); then
    ffmpeg -v error -y "${cells[@]}" -filter_complex \
      "xstack=inputs=$n:layout=$layout:fill=0x101014,split[a][b];[a]palettegen=max_colors=255:reserve_transparent=0[p];[b][p]paletteuse=dither=none" \
      -frames:v 1 "$docs/parameters/$name.png"
  fi
  display="$(field "$name" 3)"
  type="$(field "$name" 4)"
  min="$(field "$name" 5)"
  max="$(field "$name" 6)"
  default="$(field "$name" 7)"
  options="$(field "$name" 9)"
  {
    echo "## $display (\`$name\`)"
    echo
    echo "$text"
    echo
    if [ "$type" = option ]; then
      labels="$(printf '%s' "$options" | sed 's/|/, /g')"
      default_label="$(printf '%s' "$options" | awk -F'|' -v d="$default" '{ print $(d + 1) }')"
      echo "Options: $labels. Default: $default_label."
    else
      echo "Range: $min to $max. Default: $default."
    fi
    echo
    echo "![$display at ${values//,/, }](parameters/$name.png)"
    echo
  } >>"$work/parameters.md"
  count=$((count + 1))
done

want="$(($(wc -l <"$work/params.tsv") - 1))"
if [ "$count" != "$want" ]; then
  echo "gallery.sh: the plug-in has $want parameters, the gallery describes $count" >&2
  exit 1
fi
cp "$work/parameters.md" "$docs/parameters.md"
echo "Wrote $docs/parameters.md and $count strips in $docs/parameters/"
