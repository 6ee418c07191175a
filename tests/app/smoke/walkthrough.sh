#!/usr/bin/env bash
# Walks the whole app headless: home, the menu, every rhyme, back, the gate, the credits.
set -euo pipefail
rhymes=$1
script=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
mkdir -p build
"$rhymes" --headless --script "$script" --log "$out/log.txt" >/dev/null 2>&1 || {
  echo "the walk-through failed:"; grep -E "error|Script" "$out/log.txt" | tail -20; exit 1; }
ls build/walk-09-credits.png >/dev/null
grep -q '"name": "HomeScreenScene"' build/walk-gate.json
# The walk ends at home, not on the credits page it came from.
grep -q '"name": "PlayButton"' build/walk-home-again.json || { echo "the walk-through did not return home"; exit 1; }
if grep -q '"name": "CreditsButton"' build/walk-home-again.json; then echo "the walk-through is still on the credits page"; exit 1; fi
echo "walk-through passed: $(ls build/*.png | wc -l) screenshots"
