#!/usr/bin/env bash
# Rasterises the SVG art in tools/art/ into assets/Sprites/ (needs rsvg-convert, librsvg2-bin),
# then stores the pictures the way the app decodes them fastest (tools/png_recode.py).
set -euo pipefail
cd "$(dirname "$0")/.."
render() {  # folder of SVGs, output folder
  mkdir -p "$2"
  for svg in "$1"/*.svg; do
    rsvg-convert "$svg" -o "$2/$(basename "$svg" .svg).png"
  done
  python3 tools/png_recode.py "$2" >/dev/null  # stored the way they decode fastest
  echo "art written to $2"
}
render tools/art assets/Sprites/Demo
render tools/art/playground assets/Sprites/Playground
render tools/art/shell assets/Sprites/Shell
render tools/art/rhymes assets/Sprites/Rhymes
render tools/art/ads assets/Sprites/Ads
