#!/usr/bin/env bash
# The benchmark workload under Xvfb at 1280x720, started the way the cross-engine harness starts
# its peers (bench/peer/run_start.sh): medians of 5 runs of first frame, frames per second,
# peak memory and CPU seconds, on all CPUs and on two (taskset -c 0,1): the default renderer
# ("auto": the software one where GL is drawn on the CPU, as under Xvfb), GL forced with --gpu,
# and --software; then the empty variant's first frame; then the app's own home screen's first
# frame, the same ways.
# Usage: bash bench/peer_bench.sh [build folder, default build-release] [runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
runs=${2:-5}
rhymes="$build/app/rhymes"
if [ ! -x "$rhymes" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTAGE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j8 --target rhymes >/dev/null
fi
work=$(mktemp -d)
python3 bench/peer/make_assets.py "$work/assets"
export PEER_ASSETS="$work/assets"
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x720x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1

median() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
field() { grep -o "$1=[^ ]*" "$2" | head -1 | cut -d= -f2 || true; }

run() {  # label, cpus ("" all), rhymes arguments...
  local label=$1 cpus=$2
  shift 2
  local pin=()
  [ -n "$cpus" ] && pin=(taskset -c "$cpus")
  : >"$work/ff"; : >"$work/fps"; : >"$work/rss"; : >"$work/cpu"
  for i in $(seq 1 "$runs"); do
    /usr/bin/time -v -o "$work/time" "${pin[@]}" bench/peer/run_start.sh \
      "$rhymes" --window 1280x720 --no-vsync "$@" >"$work/out" 2>"$work/err" || {
      echo "run failed:"; cat "$work/out" "$work/err"; exit 1; }
    [ "$i" = 1 ] && grep '^PEER' "$work/out" | sed "s/^/  [$label] /"
    field first_frame_ms "$work/out" >>"$work/ff"
    fps=$(field fps "$work/out"); [ -n "$fps" ] && echo "$fps" >>"$work/fps"
    awk -F': ' '/Maximum resident set size/ {printf "%.1f\n", $2 / 1024}' "$work/time" >>"$work/rss"
    # CPU seconds of the whole process (user + system): steadier than frame rates on a busy machine.
    awk -F': ' '/User time|System time/ {s += $2} END {printf "%.2f\n", s}' "$work/time" >>"$work/cpu"
  done
  printf '%-28s first_frame_ms %8s   fps %8s   peak_rss_MB %7s   cpu_s %6s\n' "$label" \
    "$(median <"$work/ff")" "$(median <"$work/fps")" "$(median <"$work/rss")" "$(median <"$work/cpu")"
}

echo "== PeerWorkload, $runs runs each, medians (PEER_FRAMES=${PEER_FRAMES:-600})"
for cpus in "" 0,1; do
  for mode in auto gl-forced software; do
    args=()
    [ "$mode" = gl-forced ] && args=(--gpu)
    [ "$mode" = software ] && args=(--software)
    run "${cpus:-all}-cpus $mode" "$cpus" --scene PeerWorkload "${args[@]}"
  done
done
echo "== PeerEmpty (one cleared frame)"
run "all-cpus auto empty" "" --peer-empty
run "all-cpus gl-forced empty" "" --peer-empty --gpu
run "all-cpus software empty" "" --peer-empty --software
echo "== The home screen (first frame; one data folder, so every run after the first is a warm start)"
for cpus in "" 0,1; do
  for mode in auto gl-forced software; do
    args=()
    [ "$mode" = gl-forced ] && args=(--gpu)
    [ "$mode" = software ] && args=(--software)
    run "${cpus:-all}-cpus $mode home" "$cpus" --frames 2 --data-dir "$work/data" "${args[@]}"
  done
done
