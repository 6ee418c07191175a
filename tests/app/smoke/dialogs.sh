#!/usr/bin/env bash
# The dialogs script headless against the content server on loopback: the message typed into
# the feedback form reaches the server's database with the device report, and nothing stays
# in the outbox.
set -euo pipefail
rhymes=$1
server=$2
script=$3
out=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$out"
}
trap cleanup EXIT
mkdir -p "$out/content"
"$server" --root "$out/content" --port 0 --db "$out/feedback.db" >"$out/server.txt" 2>"$out/server-log.txt" &
pid=$!
for _ in $(seq 200); do grep -q ' on http://' "$out/server.txt" && break; sleep 0.05; done
url=$(sed -n 's|.* on \(http://[^ ]*\)/$|\1|p' "$out/server.txt")
[ -n "$url" ] || { echo "the content server did not start:"; cat "$out/server-log.txt"; exit 1; }
cd "$out"
"$rhymes" --headless --data-dir "$out/data" --set "feedback.server=$url" --script "$script" --log "$out/log.txt" \
  >/dev/null 2>&1 || { echo "the dialogs script failed:"; grep -E "error|warning|Script" "$out/log.txt" | tail -20; exit 1; }
fail() { echo "$1"; grep -E "Feedback|error|warning" "$out/log.txt" | tail -20; cat "$out/list.txt" 2>/dev/null; exit 1; }
grep -q "Feedback: sent to $url/vell/pp_feedback.php" "$out/log.txt" || fail "no feedback was sent"
"$server" --db "$out/feedback.db" --list-feedback >"$out/list.txt"
grep -qx '1 feedback post' "$out/list.txt" || fail "the server does not hold one post"
grep -q ' /vell/pp_feedback.php$' "$out/list.txt" || fail "the post went elsewhere"
grep -qx '  message: The songs are lovely, thank you!' "$out/list.txt" || fail "the typed text is missing"
grep -qx 'App Name - Nursery Rhymes' "$out/list.txt" || fail "the report has no app name"
grep -qE '^Graphics Memory Size - [0-9]+ MB$' "$out/list.txt" || fail "the report does not end with the graphics memory"
grep -qx '  mail: support@example.com' "$out/list.txt" || fail "the mail field is missing"
[ -z "$(ls -A "$out/data/FeedbackOutbox" 2>/dev/null)" ] || fail "a sent message stayed in the outbox"
echo "dialogs script passed: feedback stored"
