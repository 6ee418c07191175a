#!/usr/bin/env bash
# Runs the app in a real window under Xvfb for a few seconds, scripted: a tap, a screenshot,
# a dump. Checks the exit code, that the screenshot shows the scene (not one flat colour),
# and that the dump names the scene.
set -euo pipefail
rhymes=$1
checker=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat > "$out/run.script" <<SCRIPT
wait 0.5
tap 0.75 0.7
wait 1.5
screenshot $out/shot.png
dump $out/dump.json
quit
SCRIPT
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing (bash scripts/setup.sh installs it)"
  exit 1
fi
xvfb-run -a -s "-screen 0 1280x720x24" "$rhymes" --scene Demo --window 1280x720 --script "$out/run.script" --log "$out/log.txt"
"$checker" "$out/shot.png"
grep -q '"name": "Demo"' "$out/dump.json" || { echo "the dump does not name the scene"; cat "$out/dump.json" | head -20; exit 1; }
grep -q "Screenshot written" "$out/log.txt"
grep -q "Frames capped at" "$out/log.txt" || { echo "a window run without --frames is not paced"; exit 1; }
echo "window smoke run passed"
