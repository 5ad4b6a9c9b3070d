#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the desktop icon at every size side by side, each at its real pixel size, on a light and
# on a dark background, with the scalable SVG rendered at 256 px (rsvg-convert) beside them:
# docs/icon-sizes.png. Run after tools/make_pictures.py. Needs ImageMagick and librsvg2-bin.
set -euo pipefail
cd "$(dirname "$0")/.."
id=io.github.varno.Varno
icons=resources/icons/hicolor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
row() {  # $1: background colour, $2: label colour
  local tiles=()
  for size in 16 22 24 32 48 64 128 256; do
    convert -background "$1" -fill "$2" -font DejaVu-Sans -pointsize 12 \
      "$icons/${size}x${size}/apps/$id.png" -gravity south -splice 0x6 -gravity center \
      -extent "$((size + 16))x$((size + 6))" \( -size "$((size + 16))x18" xc:"$1" -gravity center \
      -annotate 0 "${size}" \) -append "$work/tile-$1-$size.png"
    tiles+=("$work/tile-$1-$size.png")
  done
  rsvg-convert -w 256 -h 256 "$icons/scalable/apps/$id.svg" -o "$work/svg.png"
  convert -background "$1" "$work/svg.png" -gravity center -extent 272x262 \
    \( -size 272x18 xc:"$1" -fill "$2" -font DejaVu-Sans -pointsize 12 -gravity center -annotate 0 "SVG" \) \
    -append "$work/tile-$1-svg.png"
  tiles+=("$work/tile-$1-svg.png")
  convert -background "$1" "${tiles[@]}" -gravity south +append "$work/row-$1.png"
}
row "#F0F0F0" black
row "#303030" white
convert "$work/row-#F0F0F0.png" "$work/row-#303030.png" -append docs/icon-sizes.png
echo docs/icon-sizes.png
