#!/usr/bin/env bash
# The benchmark workload headless: 600 frames on the fixed step, 86 hits, one physics step a
# frame, exit 0; the empty variant presents once and quits.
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
if grep -E '\[(warning|error)\]' "$work/stderr"; then echo "FAIL: warnings or errors logged"; fail=1; fi

out=$(PEER_T0=$(date +%s.%N) "$rhymes" --headless --peer-empty 2>/dev/null)
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: empty variant exit code $rc"; fail=1; }
grep -Eq 'PEER first_frame_ms=[0-9.]+$' <<<"$out" || { echo "FAIL: empty variant printed no first frame"; fail=1; }
if grep -q 'PEER frames=' <<<"$out"; then echo "FAIL: empty variant ran the workload"; fail=1; fi
exit $fail
