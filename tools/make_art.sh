#!/usr/bin/env bash
# Rasterises the SVG art in tools/art/ into assets/Sprites/ (needs rsvg-convert, librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
out=assets/Sprites/Demo
mkdir -p "$out"
for svg in tools/art/*.svg; do
  name=$(basename "$svg" .svg)
  rsvg-convert "$svg" -o "$out/$name.png"
done
echo "art written to $out"
