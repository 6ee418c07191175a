#!/usr/bin/env bash
# Rasterises the SVG art in tools/art/ into assets/Sprites/ (needs rsvg-convert, librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
render() {  # folder of SVGs, output folder
  mkdir -p "$2"
  for svg in "$1"/*.svg; do
    rsvg-convert "$svg" -o "$2/$(basename "$svg" .svg).png"
  done
  echo "art written to $2"
}
render tools/art assets/Sprites/Demo
render tools/art/playground assets/Sprites/Playground
render tools/art/shell assets/Sprites/Shell
render tools/art/rhymes assets/Sprites/Rhymes
render tools/art/ads assets/Sprites/Ads
