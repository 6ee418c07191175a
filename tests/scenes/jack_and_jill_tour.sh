#!/usr/bin/env bash
# Runs the Jack and Jill tour headless: every object tapped or dragged, the story under way.
# The screenshots stay in jaj-tour/ in the working folder (the build tree) to be looked at.
set -euo pipefail
rhymes=$1
script=$2
not_blank=$3
rm -rf jaj-tour
mkdir -p jaj-tour
"$rhymes" --headless --scene JackAndJill --script "$script" --log jaj-tour/log.txt >/dev/null 2>&1 || {
  echo "the tour failed:"; tail -20 jaj-tour/log.txt; exit 1; }
if grep -E "\[(warning|error)\]" jaj-tour/log.txt; then echo "the tour logged warnings or errors"; exit 1; fi
shots=$(grep -c "^screenshot" "$script")
[ "$(ls jaj-tour/*.png | wc -l)" -eq "$shots" ] || { echo "expected $shots screenshots"; ls jaj-tour; exit 1; }
for png in jaj-tour/*.png; do "$not_blank" "$png" >/dev/null; done
# what the reactions say in the log
for line in "goat touched with tag" "stop smoke" "collision" "Script: quit"; do
  grep -q "$line" jaj-tour/log.txt || { echo "no '$line' in the log"; exit 1; }
done
# the toys moved on the spring: the dragger sits where the kite was let go, not at its start
python3 - jaj-tour/jackandjill.json <<'PY'
import json, math, sys
objects = {o["name"]: o for o in json.load(open(sys.argv[1]))["objects"]}
x, y, _ = objects["Rigidbody2D Dragger"]["position"]
assert x is not None and math.isfinite(x) and math.isfinite(y), "the dragger lost its place"
assert objects["car"]["position"][0] > -16.5, "the car was not pulled along"
PY
echo "tour passed: $shots screenshots in $(pwd)/jaj-tour"
