#!/usr/bin/env bash
# Runs the libFuzzer targets of tests/fuzz (built with clang in build-fuzz).
#   scripts/fuzz.sh NAME MINUTES     one target (scene, anim, lyrics, config, settings, script, webm)
#   scripts/fuzz.sh --all SECONDS    every target at once, each for SECONDS
# The growing corpus is kept in build-fuzz/corpus/NAME; a crash is written to
# build-fuzz/crashes/NAME/ and fails the run: once mended, copy it into tests/fuzz/regress/NAME/,
# where every build replays it as a test.
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS=(scene anim lyrics config settings script webm)
usage() { echo "usage: scripts/fuzz.sh NAME MINUTES | --all SECONDS   (NAME: ${TARGETS[*]})" >&2; exit 2; }
[ $# -eq 2 ] || usage
if [ "$1" = "--all" ]; then
  names=("${TARGETS[@]}")
  seconds=$2
else
  [[ " ${TARGETS[*]} " == *" $1 "* ]] || usage
  names=("$1")
  seconds=$(awk -v m="$2" 'BEGIN { printf "%d", m * 60 }')
fi
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage

bash scripts/setup.sh
dir=build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTAGE_FUZZ=ON -DSTAGE_WERROR=OFF \
  -DSTAGE_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$jobs" --target "${names[@]/#/fuzz_}" >/dev/null

seeds() {  # the committed seeds, then the real assets
  case "$1" in
    scene) echo assets/scenes ;;
    anim) echo assets/Animations ;;
    lyrics) echo assets/Lyrics ;;
    config) echo "$dir/seeds/config" ;;
    script) echo tools/scripts ;;
    webm) echo server/content/VideoMoreapps/videos ;;
  esac
}
mkdir -p "$dir/seeds/config" && cp assets/config.json "$dir/seeds/config/"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
pids=()
for t in "${names[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/crashes/$t" "$dir/logs"
  dict=tests/fuzz/dict/$t.dict
  # shellcheck disable=SC2046
  "$dir/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -dict="$dict" -artifact_prefix="$dir/crashes/$t/" \
    "$dir/corpus/$t" "tests/fuzz/corpus/$t" $( [ -d "tests/fuzz/regress/$t" ] && echo "tests/fuzz/regress/$t" ) \
    $(seeds "$t") >"$dir/logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!names[@]}"; do
  t=${names[$i]}
  if wait "${pids[$i]}"; then result=clean; else result="FOUND A FAULT (see $dir/logs/$t.log and $dir/crashes/$t/)"; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/$t.log" | grep -o '[0-9]*$' || true)
  cov=$(grep -oE '#[0-9]+[[:space:]]+(DONE|NEW|REDUCE|pulse|INITED)[[:space:]]+cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$dir/logs/$t.log" | tail -1 |
        sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)/cov \1, ft \2, corpus \3/' || true)
  echo "fuzz $t: ${runs:-?} runs in ${seconds} s, ${cov:-no coverage line}: $result"
  if [ "$result" != clean ]; then grep -E "ERROR|runtime error|SUMMARY|Test unit written" "$dir/logs/$t.log" | head -5; fi
done
exit $status
