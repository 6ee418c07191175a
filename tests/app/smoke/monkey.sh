#!/usr/bin/env bash
# Seeded random use of the whole app headless, every screen in turn. The monkey fails the run
# on an error line or a stalled frame, the sanitizers on any report, --timeout on a hang.
#   monkey.sh RHYMES BUILD_LIST EVENTS
set -euo pipefail
rhymes=$1
build_list=$2
events=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
export XDG_DATA_HOME="$out/data"  # a store of its own, as on a first launch
# A small screen: the software renderer's cost per frame follows its size.
if ! "$rhymes" --headless --window 568x320 --monkey "$events" --seed 3 --timeout 900 --log "$out/log.txt" \
    >"$out/out.txt" 2>&1; then
  echo "the monkey run failed:"
  grep -E "\[error\]|\[exception\]|ERROR|runtime error|SUMMARY|Monkey" "$out/out.txt" | head -20
  exit 1
fi
summary=$(grep '^Monkey:' "$out/out.txt")
echo "$summary"
screens=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["scenes"]))' "$build_list")
[[ "$summary" == *" over $screens screens,"* ]] || { echo "not every one of the $screens screens was played"; exit 1; }
