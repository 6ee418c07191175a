#!/usr/bin/env bash
# The benchmark workload headless: 600 frames on the fixed step, 86 hits, one physics step a
# frame, exit 0; the empty variant presents once and quits; any scene drawn (the home screen
# offscreen) prints the start marks once each with PEER_T0 set, and none without it.
# Usage: peer_workload.sh RHYMES WORK_DIR
set -uo pipefail
rhymes=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
python3 "$here/../../../bench/peer/make_assets.py" "$work/assets" || { echo "FAIL: make_assets.py"; exit 1; }

fail=0
out=$(PEER_ASSETS="$work/assets" PEER_FRAMES=600 PEER_T0=$(date +%s.%N) "$rhymes" --headless --scene PeerWorkload 2>"$work/stderr")
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: exit code $rc"; cat "$work/stderr"; fail=1; }
for want in 'PEER script_start_ms=[0-9.]+$' 'PEER renderer=' 'PEER first_frame_ms=[0-9.]+$' \
            'PEER frames=600 loop_s=[0-9.]+ fps=[0-9.]+ hits=86 physics_steps=600 '; do
  grep -Eq "$want" <<<"$out" || { echo "FAIL: no line matching '$want'"; fail=1; }
done
for mark in script_start_ms first_frame_ms; do
  n=$(grep -c "^PEER $mark=" <<<"$out")
  [ "$n" = 1 ] || { echo "FAIL: $n lines of $mark"; fail=1; }
done
if grep -E '\[(warning|error)\]' "$work/stderr"; then echo "FAIL: warnings or errors logged"; fail=1; fi

out=$(PEER_T0=$(date +%s.%N) "$rhymes" --headless --peer-empty 2>/dev/null)
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: empty variant exit code $rc"; fail=1; }
grep -Eq 'PEER first_frame_ms=[0-9.]+$' <<<"$out" || { echo "FAIL: empty variant printed no first frame"; fail=1; }
if grep -q 'PEER frames=' <<<"$out"; then echo "FAIL: empty variant ran the workload"; fail=1; fi

# The home screen, drawn offscreen (the screenshot asks for a renderer): one mark of each.
home() { "$rhymes" --headless --frames 4 --data-dir "$work/data" --screenshot "$work/home.png" 2>"$work/home.err"; }
out=$(PEER_T0=$(date +%s.%N) home)
echo "$out"
for mark in script_start_ms first_frame_ms; do
  n=$(grep -Ec "^PEER $mark=[0-9.]+$" <<<"$out")
  [ "$n" = 1 ] || { echo "FAIL: home screen printed $n lines of $mark"; cat "$work/home.err"; fail=1; }
done
out=$(home)
if grep -q '^PEER' <<<"$out"; then echo "FAIL: PEER lines without PEER_T0: $out"; fail=1; fi
exit $fail
