#!/usr/bin/env bash
# What sound costs the whole app, under Xvfb at 1280x720:
#   1. start of the process to the end of a one-frame run of the home screen (median of 9)
#   2. peak memory of each rhyme scene over 6 s with the software renderer
#   3. peak memory of the walk through every screen (tools/scripts/walkthrough.script), software
#   4. what the app sends to the audio device (SDL's disk driver) on each rhyme: loudness and peaks
#   5. every song through the mixer (bench/audio_render, with -DSTAGE_BUILD_BENCH=ON): its cost, the
#      loop point, and its loudness and peaks next to sox's own decoding of the file
# Usage: bash bench/audio_bench.sh [build folder, default build-release]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-release}
rhymes="$build/app/rhymes"
if [ ! -x "$rhymes" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTAGE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target rhymes >/dev/null
fi
rhymes=$(realpath "$rhymes")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { xvfb-run -a -s "-screen 0 1280x720x24" "$@"; }

echo "== home screen, whole process of --frames 1 (9 runs)"
for mode in "" --software; do
  for i in $(seq 1 9); do
    run /usr/bin/time -f "%e %M" -o "$work/t" "$rhymes" $mode --window 1280x720 --frames 1 >/dev/null 2>&1
    cat "$work/t"
  done | sort -n | awk -v m="${mode:-GPU renderer}" \
    '{t[NR]=$1; r[NR]=$2} END {printf "%s: median %.0f ms (min %.0f, max %.0f), max resident %.1f MB\n",
      m, t[int((NR+1)/2)]*1000, t[1]*1000, t[NR]*1000, r[int((NR+1)/2)]/1024}'
done

echo "== peak memory of each rhyme scene over 6 s, --software"
for scene in JackAndJill ItsRainingScene HumptyDumpty ItsyBitsySpider BabaBlackSheep; do
  run /usr/bin/time -f "%M" -o "$work/m" "$rhymes" --software --window 1280x720 --seconds 6 --scene "$scene" \
    >/dev/null 2>&1
  awk -v s="$scene" '{printf "%-16s max resident %.1f MB (%.1f MiB)\n", s, $1/1000*1.024, $1/1024}' "$work/m"
done

echo "== the walk through every screen, --software"
mkdir -p "$work/walk/build"
(cd "$work/walk" && run /usr/bin/time -f "%e %M" -o "$work/w" "$rhymes" --software --window 1280x720 \
  --script "$root/tools/scripts/walkthrough.script" >/dev/null 2>&1) || echo "(the walk-through failed)"
awk '{printf "walk-through: %.1f s, max resident %.1f MB (%.1f MiB)\n", $1, $2/1000*1.024, $2/1024}' "$work/w"

echo "== what the app itself sends to the device (SDL's disk driver), 9.5 s of each rhyme: sox stats"
for scene in JackAndJill ItsRainingScene HumptyDumpty ItsyBitsySpider BabaBlackSheep; do
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" run "$rhymes" --software --window 1280x720 --seconds 10 \
    --scene "$scene" --seed 3 >/dev/null 2>&1 || true
  sox -t f32 -r 44100 -c 2 "$work/out.raw" -n trim 0 9.5 stats 2>&1 | awk -v s="$scene" \
    '/RMS lev dB/ {r=$4} /Pk lev dB/ {p=$4} END {printf "%-16s RMS %s dB, peak %s dB\n", s, r, p}'
  rm -f "$work/out.raw"
done

if [ -x "$build/bench/audio_render" ] && command -v sox >/dev/null; then
  echo "== every song and track through the mixer (1024-frame blocks, two passes looped), against sox's own decoding"
  for ogg in assets/Audio/Songs/*.ogg assets/Audio/Songs/Instrumental/*.ogg assets/Audio/Music/*.ogg; do
    "$build/bench/audio_render" "$ogg" "$work/out.wav" 2
    sox "$work/out.wav" -n trim 0 "$(soxi -D "$ogg")" stats 2>&1 | awk '/RMS lev dB/ {r=$4} /Pk lev dB/ {p=$4} END {printf "  mixer: RMS %s dB, peak %s dB\n", r, p}'
    sox "$ogg" -n stats 2>&1 | awk '/RMS lev dB/ {r=$4} /Pk lev dB/ {p=$4} END {printf "  sox:   RMS %s dB, peak %s dB\n", r, p}'
  done
fi
