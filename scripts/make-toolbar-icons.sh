#!/usr/bin/env bash
# Draws the window toolbar's icons (resources/toolbar/*.png) with ImageMagick.
# The PNGs are committed; rerun this only to change them.
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)/resources/toolbar
mkdir -p "$out"
ink='#3a5a8c'
draw() { convert -size 24x24 xc:none -fill "$ink" -stroke "$ink" "$@"; }
draw -draw 'polygon 16,4 6,12 16,20' "$out/flipleft.png"
draw -draw 'polygon 8,4 18,12 8,20' "$out/flipright.png"
draw -draw 'polygon 11,5 3,12 11,19' -draw 'rectangle 11,10 20,14' "$out/back.png"
draw -fill none -strokewidth 3 -draw 'arc 4,4 20,20 30,330' -fill "$ink" \
  -draw 'polygon 15,6 22,6 19,12' "$out/refresh.png"
draw -fill none -strokewidth 2 -draw 'rectangle 2,5 11,19' -draw 'rectangle 13,5 22,19' \
  "$out/centerfold.png"
draw -fill none -strokewidth 2 -draw 'rectangle 9,4 21,20' -fill "$ink" \
  -draw 'polygon 2,12 8,7 8,17' "$out/backtobook.png"
draw -fill none -strokewidth 2 -draw 'rectangle 7,3 17,9' -draw 'rectangle 3,9 21,17' \
  -draw 'rectangle 7,15 17,21' "$out/printpage.png"
draw -fill none -strokewidth 3 -draw 'circle 10,10 10,3' -draw 'line 15,15 21,21' \
  "$out/zoompage.png"
