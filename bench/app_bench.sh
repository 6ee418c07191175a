#!/usr/bin/env bash
# Whole-process figures of the app under Xvfb:
#   1. start of the process to the first presented frame (upper bound: a whole run of one frame)
#   2. peak memory (max resident set) over a few seconds of the largest scene
#   3. peak memory of each rhyme scene (and where the heaviest one's goes) and of a walk through
#      every scene, software renderer
#   4. frames per second at 1280x720 with the software renderer on a scene of 60 sprites and text
# Usage: bash bench/app_bench.sh [build folder, default build-release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
rhymes="$build/app/rhymes"
if [ ! -x "$rhymes" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTAGE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target rhymes >/dev/null
fi
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x720x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1

largest=${LARGEST_SCENE:-}

echo "== start-up to the first frame (whole process of --frames 1, 9 runs)"
for mode in "" --gpu --software; do
  times=()
  for i in $(seq 1 9); do
    /usr/bin/time -f "%e" -o "$work/t" "$rhymes" $mode --window 1280x720 --frames 1 >/dev/null 2>&1
    times+=("$(cat "$work/t")")
  done
  printf '%s\n' "${times[@]}" | sort -n |
    awk -v m="${mode:-default renderer}" '{a[NR]=$1} END {printf "%s: median %.0f ms (min %.0f, max %.0f)\n", m, a[int((NR+1)/2)]*1000, a[1]*1000, a[NR]*1000}'
done

for mode in "" --gpu --software; do
  echo "== peak memory over 5 s${largest:+ of $largest}, ${mode:-default renderer}"
  /usr/bin/time -f "%M" -o "$work/m" "$rhymes" $mode --window 1280x720 --seconds 5 ${largest:+--scene "$largest"} >/dev/null 2>&1
  awk '{printf "max resident %.1f MB\n", $1/1024}' "$work/m"
done

# The rhymes and the walk run on data folders of their own, fresh: what earlier runs left in the
# user's (a feedback waiting to be sent, downloaded catalogues) does not change the figures.
echo "== peak memory of each rhyme scene over 5 s, software renderer (the heaviest is the figure)"
for scene in JackAndJill ItsRainingScene HumptyDumpty ItsyBitsySpider BabaBlackSheep; do
  /usr/bin/time -f "%M" -o "$work/m" "$rhymes" --software --window 1280x720 --seconds 5 --scene "$scene" \
    --data-dir "$work/data-$scene" >/dev/null 2>&1
  awk -v s="$scene" '{printf "%-18s max resident %.1f MB\n", s, $1/1024}' "$work/m"
done | tee "$work/rhymes"
sort -k4 -g "$work/rhymes" | tail -1 | awk '{printf "heaviest rhyme scene: %s, %s MB\n", $1, $4}'

heaviest=$(sort -k4 -g "$work/rhymes" | tail -1 | awk '{print $1}')
echo "== where the memory of $heaviest is at its largest resident set (sampled every 0.1 s), software renderer"
"$rhymes" --software --window 1280x720 --seconds 5 --scene "$heaviest" --data-dir "$work/data-breakdown" >/dev/null 2>&1 &
pid=$!
best=0
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || true)
  if [ -n "$rss" ] && [ "$rss" -gt "$best" ] && cp "/proc/$pid/smaps" "$work/smaps.new" 2>/dev/null; then
    best=$rss
    mv "$work/smaps.new" "$work/smaps"
  fi
  sleep 0.1
done
wait "$pid" || true
python3 - "$work/smaps" <<'PY'
import collections, re, sys
kinds, libs, kind, lib = collections.Counter(), collections.Counter(), None, None
for line in open(sys.argv[1]):
    m = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
    if m:
        name = m.group(1).strip()
        lib = name.rsplit("/", 1)[-1] if ".so" in name else None
        kind = ("heap and anonymous (pictures, sounds, objects)" if name in ("", "[heap]") else
                "shared libraries" if lib else "the app's own code" if name.endswith("/rhymes") else
                "X shared memory (the window's pixels)" if name.startswith("/SYSV") else "other")
        continue
    if line.startswith("Rss:"):
        kb = int(line.split()[1])
        kinds[kind] += kb
        if lib: libs[re.sub(r"\.so.*", "", lib)] += kb
print(f"resident {sum(kinds.values()) / 1024:.1f} MB")
for k, v in kinds.most_common(): print(f"  {v / 1024:6.1f} MB {k}")
print("  largest libraries: " + ", ".join(f"{n} {v / 1024:.1f}" for n, v in libs.most_common(8)) + " (MB)")
PY

echo "== peak memory of a walk through every scene (tools/scripts/walkthrough.script), software renderer"
grep -vE '^(screenshot|dump) ' tools/scripts/walkthrough.script >"$work/walk.script"
/usr/bin/time -f "%M" -o "$work/m" "$rhymes" --software --window 1280x720 --script "$work/walk.script" \
  --data-dir "$work/data-walk" >/dev/null 2>&1
awk '{printf "max resident %.1f MB\n", $1/1024}' "$work/m"

echo "== frames per second, software renderer, 1280x720, 60 sprites + text, uncapped (--no-vsync)"
# A scene of its own, next to the packaged assets.
assets="$work/assets"
mkdir -p "$assets/scenes"
for d in assets/*/; do
  name=$(basename "$d")
  [ "$name" = scenes ] || ln -s "$(pwd)/$d" "$assets/$name"
done
ln -s "$(pwd)/assets/config.json" "$assets/config.json"
python3 - "$assets/scenes/Bench.json" <<'PY'
import json, sys
objs = [{"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "orthographicSize": 5.4}]},
        {"name": "Sky", "position": [0, 0, 5],
         "components": [{"type": "SpriteRenderer", "sprite": "Sprites/Demo/sky.png", "sortingOrder": -10}]}]
for i in range(59):
    x = -8.5 + (i % 10) * 1.9
    y = -4.2 + (i // 10) * 1.6
    objs.append({"name": f"Star {i}", "position": [x, y, 0], "scale": 0.6,
                 "components": [{"type": "SpriteRenderer", "sprite": "Sprites/Demo/star.png"},
                                {"type": "DemoStar", "glideSpeed": 0, "spinSpeed": 40 + i}]})
objs.append({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Words", "components": [
        {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 200]},
        {"type": "Text", "text": "Twinkle, twinkle, <b>little</b> star, how I wonder what you are!",
         "font": "Fonts/Chalkboard", "fontSize": 48, "alignment": "UpperCenter"}]}]})
json.dump({"objects": objs}, open(sys.argv[1], "w"))
PY
echo '{"scenes": ["Bench"]}' > "$assets/scenes/build.json"
"$rhymes" --software --no-vsync --assets "$assets" --window 1280x720 --seconds 10 --log "$work/fps.log" >/dev/null 2>&1
grep -o "Ran [0-9]* frames, [0-9.]* s" "$work/fps.log" | awk '{printf "%d frames in %.2f s: %.1f fps\n", $2, $4, $2/$4}'
