#!/usr/bin/env bash
# The parameter gallery: docs/parameters.md, with a strip of pictures per parameter (docs/parameters/NAME.png)
# and one of the shipped looks (docs/parameters/looks.png), all rendered through the plug-in by vexahost.
#
# Each strip shows one parameter at a few values, everything else at its default unless the row says
# otherwise, on an input and at a moment where that parameter acts: the test card, the walking figure on
# transparency, the figure flattened onto black (a subject for the luma key) or the figure with a flickering
# key (made here from the demo), over enough frames for what needs a history (motion, masks, debris), and
# cropped where the detail is small (debris on the floor).
#
# The check: every two cells of a strip must differ visibly (more than 0.3 % of the cell's pixels by more
# than 16 levels), unless the row names the values that may look alike and its text says why. Otherwise the
# script fails and writes no page.
#
# Arguments: parameter names to render again (default: all, and the looks); the page is always written
# whole, from the strips on disk. Environment: VEXA_BUILD_DIR (default build), VEXA_GALLERY_DIR (default docs).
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

size=416x234        # rendered
cell_w=208 cell_h=117  # shown (16:9)
per_row=6           # cells in a row of a strip
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$docs/parameters"

# Moments and lengths.
mid="Mode=Manual;Progress=0.6"       # cracks, shards in flight and empty glass at once
moving="--fps 12 --frames 24"         # two seconds of the moving figure, for what needs a motion history
pieces="Mode=Manual;Progress=0;Scope=Person;Debris=1;Material=Solid"  # whole glass, debris off the figure
flying="--fps 12 --frames 12"   # one second: the figure sets off and pieces fly off it
landed="--fps 12 --frames 18"   # a second and a half: the first pieces lie on the floor
# Crops (16:9, so the cells keep their shape), where the figure walks (left to right) at those moments.
centre="crop=iw*0.6:ih*0.6:iw*0.2:ih*0.2"     # the figure as it starts
off="crop=iw*0.75:ih*0.75:iw*0.25:ih*0.15"    # the figure a second or two on, and what flies off it
floor="crop=iw/2:ih/2:iw*0.3:ih/2"            # the floor under it at a second and a half, twice the size

# One line a parameter: name | input | settings (;-separated) | values (,-separated) | more vexahost options |
# crop (an ffmpeg crop) | values that may look alike (,-separated; the text says why) | what a VJ should know.
# Inputs: card, figure, debris (the demos), black (the figure flattened onto black), flicker (the figure with a
# flickering key), grain (the figure on black with camera noise).
table=(
"Mode|card|Progress=0.45|Auto Loop,Manual,Beat (bars)|--start 2.6|||What drives the shatter. **Auto Loop** replays it every Loop Time seconds, **Manual** hands it to the Progress slider (map it to a fader or an envelope), **Beat (bars)** locks it to the host's tempo so the glass breaks on the bar. The strip shows the same moment (2.6 s in, 120 BPM, Progress 0.45) in each mode."
"Loop_Time|card|Mode=Manual;Progress=0.45|0.5,1,2,4,8||||How long one shatter cycle lasts: seconds in Auto Loop, bars in Beat mode. Short loops make a nervous, repeating crack; long ones a slow-motion collapse. It also sets how far the pieces fly: at the same point of the cycle a longer loop has flown further, in Manual mode too, where the Progress fader spans Loop Time seconds of flight. The strip shows Manual at Progress 0.45."
"Progress|card|Mode=Manual|0,0.35,0.5,0.7,1||||The position in the shatter when Mode is Manual: 0 is the intact picture, 1 the end of the flight. Put it on a fader and scratch through the break by hand. With the default Hold 0.3 the first part of the fader, up to about 0.25, shows nothing: the picture stays whole until Progress passes Hold (lower Hold to make the whole fader count). In Auto Loop and Beat (bars) it does nothing."
"Hold|card|Mode=Manual;Progress=0.7|0,0.2,0.4,0.6,0.8||||How much of the loop the picture stays whole before the first shard lets go. Raise it to let the clip breathe before each break; at 0 the glass starts falling the moment the loop begins. The strip shows the same moment (Progress 0.7): with Hold 0.8 the picture is still whole."
"Content|figure|Mode=Manual;Progress=0.5|Source,Source + Glass,Glass Only||$centre||What the shards carry. **Source** is just your picture cut up. **Source + Glass** adds the cyan glass, which shows only where a shard carries no picture: on the transparent parts of a keyed clip, not over opaque footage (there it looks like Source). **Glass Only** drops the picture and leaves the glass itself, crack lines and tinted panes, to lay over another layer. The strip uses the walking figure on transparency."
"Shard_Size|card|$mid|0.05,0.1,0.2,0.3,0.4||||The size of the pieces, in screen heights. Small values give fine splinters, large ones a few big slabs."
"Gravity|card|Mode=Manual;Progress=0.75|0,0.75,1.5,2.25,3||||How hard the pieces fall. At 0 they float off in the blast direction; turn it up for glass that drops straight out of the frame."
"Explode|card|$mid|0,0.75,1.5,2.25,3||||The outward push away from the impact point. Low values make the picture crumble in place, high values blow it apart."
"Spin|card|$mid|0,1,2,3,4||||How much the flying shards rotate and tumble. Tumbling pieces flatten as they turn, catch glints and show their glass faces."
"Crack_Spread|card|Mode=Manual;Progress=0.45|0,0.5,1,1.5,2||||How long the break takes to travel out from the impact point. At 0 everything lets go at once; higher values make a crack that races across the picture, with the far side breaking last."
"Edge_Glow|card|$mid|0,0.25,0.5,0.75,1||||Width and brightness of the glowing crack lines and shard edges. Turn it up for neon outlines, down for clean cuts."
"Glass_Tint|card|$mid;Content=Glass Only;Empty_Glass=1|0,0.25,0.5,0.75,1||||The cyan tint of the glass on pieces in flight. It shows only where a shard carries no picture: with Content on Glass Only, or on the transparent parts of a keyed clip with Source + Glass. Over opaque footage the picture covers it, so there the knob seems to do nothing, and with Content on Source there is no tint at all. The strip uses Glass Only with Empty Glass 1."
"Empty_Glass|figure|Mode=Manual;Progress=0.45;Content=Source|0,0.25,0.5,0.75,1||||How visible the glass is where your clip is transparent. With Content on Source, at 0 a keyed subject shatters cleanly with nothing around it and higher values show the whole pane, empty parts included; with the glass contents the empty pane never fades below half. The strip uses Source."
"Impact_X|card|$mid|0,0.25,0.5,0.75,1||||Where the hit lands, from the left edge (0) to the right edge (1). The crack spreads and the pieces fly away from there."
"Impact_Y|card|$mid|0,0.25,0.5,0.75,1||||Where the hit lands, from the bottom (0) to the top (1). A low impact throws the pieces up before they fall."
"Motion_Mode|figure|$mid|No Motion,Motion|$moving|||**Motion** limits the effect to what moves: still parts of the picture stay whole and only the moving subject breaks. **No Motion** shatters everything."
"Motion|figure|$mid;Motion_Mode=Motion|0,0.25,0.5,0.75,1|$moving|||With Motion Mode on Motion, how strongly movement reveals the effect: 0 keeps the full effect everywhere, 1 shows it only where something moves. It does nothing with Motion Mode on No Motion."
"Motion_Sens|grain|$mid;Motion_Mode=Motion|0,0.5,1|$moving|||How little movement it takes to count as motion, for the motion reveal (Motion Mode on Motion) and for where debris breaks off. Raise it for slow dancers, lower it to ignore camera noise. The strip uses the figure on black with camera grain: at 1 the grain itself counts as movement and the whole picture breaks."
"Motion_Decay|figure|$mid;Motion_Mode=Motion|0,0.8,0.9,0.95,0.99|$moving|||How long a movement keeps the effect alive behind it, for the motion reveal and for debris. Low values follow the subject tightly; high values leave a trail of broken glass where it has been. The trail fades by this much every sixtieth of a second, so the values that matter lie near 1 (below about 0.5 there is no trail at all)."
"Debris|debris|$pieces|0,0.25,0.5,0.75,1|$flying|$off||How many pieces break off the moving subject and fly as particles, on top of the shatter. Debris needs a subject (Scope on Person, or a clip whose alpha or brightness picks one out) and a Material other than None; pieces break off only where the subject moves and the picture is opaque. The strip shows the figure a second after it sets off, with the glass whole."
"Collide|debris|$pieces|0,0.5,1|$landed|$floor||How hard the debris meets the subject, the floor and the sides of the frame: how much it bounces and how much it slides. At 0 the pieces pass through the subject and fall out of the picture (no floor and no walls). The strip shows the floor a second and a half after the figure sets off."
"Ground|debris|$pieces|0,1|$landed|$floor||Whether the debris lands: above 0.5 pieces land and bounce on a floor at the bottom of the frame; at 0.5 or below they fall out of the picture. It acts as a switch, so the strip shows 0 and 1. It does nothing while Material is None or Collide is 0."
"Material|debris|$pieces|None,Fragment,Solid,Leaf Paper,Water,Viscous,Gas Fire,Light,Sparks,Sand Dust,Digital,Auto|$flying|$off|Solid,Auto|What the debris is made of: the picture's own **Fragment**s, **Solid** polished pieces, **Leaf Paper**, **Water** and **Viscous** drops, **Gas Fire** that rises, **Light** that ignores the floor, **Sparks** that cool from white to red, **Sand Dust**, **Digital** blocks. **Auto** picks the effect's own choice, Solid for Glass, so its cell is Solid's; **None** switches debris off."
"Edge_Smooth|flicker|Mode=Manual;Progress=0;Hold=0.9;Inertia=0;Content=Source;Empty_Glass=0;Scope=Person|0,0.8,0.9,1|$moving|change:$off||Steadies a keyed subject whose edge flickers from frame to frame (a live key, a rough matte), with Scope on Person or the motion reveal on. Its smoothing is set per sixtieth of a second, so at a low frame rate only values near 1 calm much, and large jumps always pass at once. The strip uses the figure with a flickering key (noise on its alpha) at 12 frames a second, with the glass whole, and shows how much each pixel changed from the frame before (three times brighter): at 0 the flicker passes through, higher values calm it."
"Inertia|figure|Mode=Manual;Progress=0;Hold=0.9|0,1,2|$moving|$off||How the picture rides the movement of the subject, with a springy lag; it also scales how hard debris is thrown. The default 1 swings the picture after a moving subject even while the glass is whole: set 0 for an untouched picture. Higher values make the shards swing further after the dancer. The strip shows the whole glass two seconds into the walk."
"Scope|debris|$pieces|Full Frame,Person|$flying|$off||Which part of the picture is the subject for what follows a subject: debris, the body inertia and the motion reveal. **Full Frame** takes the whole picture (it has no outline, so no debris breaks off); **Person** the subject that Mask Source picks out. It does not limit the shatter: the whole picture breaks either way. The strip shows the figure with debris (Material Solid)."
"Mask_Source|black|$pieces|Alpha (VexaAlpha),Luma Key|$flying|$off||How the subject is found when Scope is Person: **Alpha (VexaAlpha)** takes the clip's own alpha channel (a keyed clip, or one with transparency; a clip without transparency is all subject), **Luma Key** the parts brighter than Luma Key (a lit dancer on a dark stage). Like Scope it steers debris, the body inertia and the motion reveal, not the shatter. The strip uses the figure flattened onto black, with debris: by alpha the whole opaque frame is the subject and nothing breaks off; by luma the figure is found."
"Luma_Key|black|$pieces;Mask_Source=Luma Key|0,0.1,0.3,0.5,0.7|$flying|$off||The brightness threshold of the luma key (Scope on Person, Mask Source on Luma Key): parts brighter than it are the subject. Raise it to drop a brighter background; too high, and the subject goes too. The strip uses the figure on black, with debris."
"Render_Scale|card|$mid|Auto,Full,75%,50%||crop=iw/2:ih/2:iw/4:ih/4|Auto,Full|The resolution the effect renders at. **Auto** keeps the full output size up to about 4K (3840 x 2160) and lowers it only above, to keep the frame rate, so at the size of this strip it looks like **Full**; 75% and 50% trade sharpness for speed on slower machines. The strip shows the middle of the picture at twice the size."
)

# The plug-in's own table: name, display name, type, range, default and option labels.
"$vexahost" --list-params --list-format tsv >"$work/params.tsv"
field() { awk -F'\t' -v n="$1" -v c="$2" 'NR > 1 && $2 == n { print $c }' "$work/params.tsv"; }

# The inputs made from the demo: the figure with the glass whole and still (so the output is the input).
make_inputs() {
  local still=(--size "$size" --fps 12 --duration 4 -q --set Mode=Manual --set Progress=0 --set Hold=0.9 --set Inertia=0)
  "$vexahost" --demo figure "${still[@]}" --background black --video "$work/black.mp4"
  "$vexahost" --demo figure "${still[@]}" --video "$work/figure.webm"
  # A flickering key: random alpha around the figure (and a little inside), new in every frame, over a white
  # colour where the figure is not, stored without loss.
  ffmpeg -v error -y -c:v libvpx-vp9 -i "$work/figure.webm" -f lavfi -i "color=white:s=$size" -filter_complex \
    "[0]format=rgba,split[c][a];[1][c]overlay=shortest=1,format=rgba[w];\
[a]alphaextract,geq=lum='clip(lum(X,Y)+90*random(0)-30,0,255)'[n];[w][n]alphamerge" \
    -c:v libvpx-vp9 -pix_fmt yuva420p -lossless 1 "$work/flicker.webm"
  # Camera noise: the figure on black with a little grain, new in every frame.
  ffmpeg -v error -y -i "$work/black.mp4" -vf "noise=alls=14:allf=t" -c:v libx264 -crf 12 -pix_fmt yuv420p \
    "$work/grain.mp4"
}
input_args() {  # input name -> vexahost options
  case "$1" in
    card | figure | debris) echo "--demo $1" ;;
    black) echo "-i $work/black.mp4" ;;
    flicker) echo "-i $work/flicker.webm" ;;
    grain) echo "-i $work/grain.mp4" ;;
  esac
}

# One cell's picture: the last frame of a render, cropped when asked, scaled to the cell, over a grey
# checkerboard where it is transparent (as the contact sheet shows it). A crop written "change:CROP" shows
# instead how much each pixel changed from the frame before (three times brighter, over black): flicker.
picture() {  # out crop vexahost-options...
  local out="$1" crop="$2"
  shift 2
  rm -rf "$work/frames" && mkdir -p "$work/frames"
  "$vexahost" --size "$size" -q --progress off --png "$work/frames/f_%03d.png" "$@"
  local last before
  last="$(ls "$work/frames" | sort | tail -n 1)"
  before="$(ls "$work/frames" | sort | tail -n 2 | head -n 1)"
  if [[ "$crop" == change:* ]]; then
    crop="${crop#change:}"
    ffmpeg -v error -y -f lavfi -i "color=black:s=$size" -i "$work/frames/$last" -i "$work/frames/$before" \
      -filter_complex "[0]split[k1][k2];[k1][1]overlay=format=rgb,format=rgb24[a];\
[k2][2]overlay=format=rgb,format=rgb24[b];[a][b]blend=all_mode=difference,${crop:+$crop,}\
lutrgb=r='min(255,val*3)':g='min(255,val*3)':b='min(255,val*3)',scale=$cell_w:$cell_h:flags=area" \
      -frames:v 1 "$out"
    return
  fi
  ffmpeg -v error -y -f lavfi -i "nullsrc=s=${cell_w}x${cell_h},format=gray" -i "$work/frames/$last" \
    -filter_complex "[0]geq=lum='if(mod(floor(X/8)+floor(Y/8),2),153,102)',format=rgb24[under];\
[1]${crop:+$crop,}scale=$cell_w:$cell_h:flags=area,format=rgba[picture];[under][picture]overlay=format=rgb" \
    -frames:v 1 "$out"
}

# The share of pixels (0 to 1) where two cell pictures differ by more than 16 levels in some channel.
differing() {
  ffmpeg -v error -i "$1" -i "$2" -filter_complex \
    "[0]format=rgb24[a];[1]format=rgb24[b];[a][b]blend=all_mode=difference,\
geq=r='255*gt(max(max(r(X,Y),g(X,Y)),b(X,Y)),16)':g='0':b='0'" -f rawvideo -pix_fmt rgb24 - |
    od -An -v -tu1 -w3 | awk '{ n++; if ($1 > 127) d++ } END { printf "%.4f", n ? d / n : 0 }'
}

# Every two cells must differ visibly unless both values are in `alike`. Fails the script otherwise.
check_distinct() {  # name alike values...
  local name="$1" alike="$2"
  shift 2
  local values=("$@") i j share
  for ((i = 0; i < ${#values[@]}; ++i)); do
    for ((j = i + 1; j < ${#values[@]}; ++j)); do
      share="$(differing "$work/pic_$i.png" "$work/pic_$j.png")"
      if awk -v s="$share" 'BEGIN { exit !(s <= 0.003) }'; then
        if [[ ",$alike," == *",${values[$i]},"* && ",$alike," == *",${values[$j]},"* ]]; then
          echo "   $name: ${values[$i]} and ${values[$j]} look alike, as the text says"
        else
          echo "gallery.sh: $name: the cells ${values[$i]} and ${values[$j]} look alike (${share} of the pixels differ);" \
            "show it where it acts, or name them as alike and say why in the text" >&2
          exit 1
        fi
      fi
    done
  done
}

# A strip: the cells with their labels underneath, at most per_row to a row.
strip() {  # out labels...
  local out="$1"
  shift
  local n=$# i=0 label inputs=() layout="" text
  for label in "$@"; do
    text="${label//:/\\:}"
    ffmpeg -v error -y -i "$work/pic_$i.png" -vf "pad=iw:ih+24:0:0:color=0x101014,drawtext=fontfile=$font:\
expansion=none:text='$text':fontcolor=white:fontsize=13:x=(w-text_w)/2:y=h-19" "$work/cell_$i.png"
    inputs+=(-i "$work/cell_$i.png")
    layout+="${layout:+|}$(((i % per_row) * (cell_w + 4)))_$(((i / per_row) * (cell_h + 28)))"
    i=$((i + 1))
  done
  local filter="xstack=inputs=$n:layout=$layout:fill=0x101014"
  ((n > 1)) || filter="null"
  ffmpeg -v error -y "${inputs[@]}" -filter_complex \
    "$filter,split[a][b];[a]palettegen=max_colors=255:reserve_transparent=0[p];[b][p]paletteuse=dither=none" \
    -frames:v 1 "$out"
}

selected=("$@")
render_all=$((${#selected[@]} == 0))
needs() { ((render_all)) || [[ " ${selected[*]} " == *" $1 "* ]]; }

make_inputs

# ---- the looks: the shipped presets (presets/*.json), with their settings that differ from the defaults.
# A preset's parameters as Name=Value lines (the files vexaview writes: one "Name": value a line).
preset_values() { sed -n 's/,$//; s/^    "\([A-Za-z0-9_]*\)": "\{0,1\}\([^"]*\)"\{0,1\}$/\1=\2/p' "$1"; }
preset_text() { sed -n 's/^  "description": "\(.*\)",\{0,1\}$/\1/p' "$1"; }
default_of() {  # name -> the default as a preset writes it (label for options)
  local type default options
  type="$(field "$1" 4)" default="$(field "$1" 7)" options="$(field "$1" 9)"
  if [ "$type" = option ]; then printf '%s' "$options" | awk -F'|' -v d="$default" '{ print $(d + 1) }'; else echo "$default"; fi
}
looks=()
for file in "$root"/presets/*.json; do looks+=("$file"); done
looks_table="| Look | What it is | Set (everything else at its default) |"$'\n'"|---|---|---|"
look_names=()
i=0
for file in "${looks[@]}"; do
  name="$(basename "$file" .json)"
  look_names+=("$name")
  changed=()
  sets=()
  while IFS='=' read -r key value; do
    sets+=(--set "$key=$value")
    default="$(default_of "$key")"
    if [ "$value" != "$default" ] && ! awk -v a="$value" -v b="$default" 'BEGIN { exit !(a + 0 == b + 0 && a ~ /^[0-9.]+$/) }'; then
      changed+=("$(field "$key" 3) $value")
    fi
  done < <(preset_values "$file")
  joined="$(printf '%s, ' "${changed[@]}")"
  looks_table+=$'\n'"| $name | $(preset_text "$file") | ${joined%, } |"
  if needs looks; then
    # The look's picture: the figure when it follows a person, else the card; three seconds of it, ending
    # 45 % into its cycle (Auto Loop and Beat) or at its own Progress (Manual).
    demo=card
    [[ " ${sets[*]} " == *"Scope=Person"* ]] && demo=figure
    mode="$(preset_values "$file" | sed -n 's/^Mode=//p')"
    loop="$(preset_values "$file" | sed -n 's/^Loop_Time=//p')"
    start="$(awk -v m="$mode" -v l="${loop:-4}" 'BEGIN {
      if (m == "Auto Loop") { s = 0.45 * l - 35 / 12; print (s > 0 ? s : 0) }
      else if (m == "Beat (bars)") { b = 0.45 * l - 35 / 24; print 2 * (b - int(b) + (b < 0 ? 1 : 0)) }
      else print 0 }')"
    picture "$work/pic_$i.png" "" --demo "$demo" "${sets[@]}" --fps 12 --frames 36 --start "$start"
    i=$((i + 1))
  fi
done
if needs looks; then
  echo "== looks"
  check_distinct looks "" "${look_names[@]}"
  strip "$docs/parameters/looks.png" "${look_names[@]}"
fi

# ---- the parameters
page="$work/parameters.md"
{
  echo "# Parameters"
  echo
  echo "What each of Vexa Glass's 29 parameters does, in pictures, and a few looks to start from. Every strip is"
  echo "rendered through the plug-in by \`vexahost\` (\`scripts/gallery.sh\` renders them again): one parameter"
  echo "at a few values, everything else at its default unless the text says otherwise, on an input and at a"
  echo "moment where that parameter acts."
  echo
  echo "The names are the ones hosts store presets by (and \`--set\` takes); hosts show them with blanks."
  echo
  echo "## Looks to start from"
  echo
  echo "Presets for \`vexaview\` (its Presets list, or the files in \`presets/\`); in a host, set the values of the"
  echo "table."
  echo
  echo "$looks_table"
  echo
  names="$(printf '%s, ' "${look_names[@]}")"
  echo "![The looks: ${names%, }](parameters/looks.png)"
  echo
} >"$page"

count=0
for row in "${table[@]}"; do
  IFS='|' read -r name input settings values extra crop alike text <<<"$row"
  sets=()
  IFS=';' read -ra parts <<<"$settings"
  for s in "${parts[@]}"; do [ -n "$s" ] && sets+=(--set "$s"); done
  IFS=',' read -ra vals <<<"$values"
  if needs "$name"; then
    echo "== $name"
    read -ra more <<<"$extra"
    [[ " $extra " == *" --frames "* ]] || more+=(--frames 1)  # one frame, unless it needs a history
    read -ra from <<<"$(input_args "$input")"
    for ((i = 0; i < ${#vals[@]}; ++i)); do
      picture "$work/pic_$i.png" "$crop" "${from[@]}" "${sets[@]}" --set "$name=${vals[$i]}" "${more[@]}"
    done
    check_distinct "$name" "$alike" "${vals[@]}"
    strip "$docs/parameters/$name.png" "${vals[@]}"
  elif [ ! -f "$docs/parameters/$name.png" ]; then
    echo "gallery.sh: no strip for $name yet: render it too" >&2
    exit 1
  fi
  display="$(field "$name" 3)"
  type="$(field "$name" 4)"
  {
    echo "## $display (\`$name\`)"
    echo
    echo "$text"
    echo
    if [ "$type" = option ]; then
      echo "Options: $(field "$name" 9 | sed 's/|/, /g'). Default: $(default_of "$name")."
    else
      echo "Range: $(field "$name" 5) to $(field "$name" 6). Default: $(field "$name" 7)."
    fi
    echo
    echo "![$display at ${values//,/, }](parameters/$name.png)"
    echo
  } >>"$page"
  count=$((count + 1))
done

want="$(($(wc -l <"$work/params.tsv") - 1))"
if [ "$count" != "$want" ]; then
  echo "gallery.sh: the plug-in has $want parameters, the gallery describes $count" >&2
  exit 1
fi
cp "$page" "$docs/parameters.md"
echo "Wrote $docs/parameters.md, $count parameter strips and the looks in $docs/parameters/"
