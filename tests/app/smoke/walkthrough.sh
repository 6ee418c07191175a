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
echo "walk-through passed: $(ls build/*.png | wc -l) screenshots"
