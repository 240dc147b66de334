#!/usr/bin/env bash
# Draws the default skin of the book's button bar (resources/Skins/*.bmp)
# with ImageMagick: per button and size a strip of three cells (on, pressed,
# off), each button in a colour of its own. The files are committed; rerun
# this only to change them.
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)/resources/Skins
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names=(ZoomL ZoomR FlipL FlipR FlipToStart FlipToEnd Back BookML BookMR PrintL PrintR Music
       FlipSnd Refresh Find Info Move Minimize Close)
colours=('#3b6ea5' '#3b6ea5' '#2f8f5b' '#2f8f5b' '#7a5aa8' '#7a5aa8' '#a8772f' '#b04a6a' '#b04a6a'
         '#4a7f8f' '#4a7f8f' '#8f6a2f' '#6a8f2f' '#2f6a8f' '#5a5aa8' '#2f8f8f' '#707070' '#606080'
         '#a83b3b')
for size in Small:17:17 Med:28:30 Big:40:42; do
  IFS=: read -r suffix w h <<<"$size"
  m=$((w / 4)); n=$((h / 4))
  for i in "${!names[@]}"; do
    c=${colours[$i]}
    mark="rectangle $m,$n $((w - m - 1)),$((h - n - 1))"
    convert -size "${w}x${h}" "xc:$c" -fill white -draw "$mark" "$tmp/on.png"
    convert -size "${w}x${h}" "xc:$c" -fill '#dddddd' -draw "$mark" -modulate 70 "$tmp/down.png"
    convert -size "${w}x${h}" 'xc:#a0a0a0' -fill '#c8c8c8' -draw "$mark" "$tmp/off.png"
    convert "$tmp/on.png" "$tmp/down.png" "$tmp/off.png" +append -type Palette \
      "BMP3:$out/${names[$i]}${suffix}.bmp"
  done
done
