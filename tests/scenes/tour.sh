#!/usr/bin/env bash
# Runs a scene's tour script headless and checks it ran clean: every screenshot written, no
# warning or error in the log, and each object the tour taps found.
set -euo pipefail
rhymes=$1 scene=$2 script=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
mkdir -p build
"$rhymes" --headless --scene "$scene" --script "$script" --log "$out/log.txt" >/dev/null 2>&1 || {
  echo "the tour of $scene failed:"; tail -20 "$out/log.txt"; exit 1; }
if grep -E '^\[(warning|error|exception)\]' "$out/log.txt"; then echo "the tour of $scene logged the lines above"; exit 1; fi
want=$(grep -c '^screenshot ' "$script")
got=$(ls build/*.png | wc -l)
[ "$got" -eq "$want" ] || { echo "$got of $want screenshots written"; exit 1; }
echo "tour of $scene passed: $got screenshots"
