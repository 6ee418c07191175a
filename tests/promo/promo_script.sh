#!/usr/bin/env bash
# Plays tools/scripts/promo.script headless on iOS, offline (the packaged catalogue), then once
# more with the dumped question answered on the keypad; against the content server; and its
# first part on Android, where a tap on the interstitial opens nothing and asks nothing.
# Offline runs are the same frame for frame; with the server, transfers take their own time
# on the simulated clock, so that run checks only what does not depend on it.
#   promo_script.sh RHYMES RHYMES_CONTENT SCRIPT CONTENT_DIR
set -euo pipefail
rhymes=$1 content=$2 script=$3 folder=$4
work=$(mktemp -d)
server_pid=""
log=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

fail() { echo "promo script: $*" >&2; [ -f "$log" ] && grep -E "error|warning|Script" "$log" | tail -15 >&2; exit 1; }

# The object at PATH in a dump: "active text" of its input field (text "-" when none).
field() {  # dump path
  python3 - "$1" "$2" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
for o in d["objects"]:
    if o["path"] == sys.argv[2]:
        texts = [c.get("state", {}).get("text") for c in o["components"] if c["type"] == "InputField"]
        print("%s %s" % (str(o["activeInHierarchy"]).lower(), texts[0] if texts and texts[0] else "-"))
        sys.exit(0)
print("missing -")
PY
}
corner() {  # dump key: a value of the corner's state
  python3 - "$1" "$2" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
for o in d["objects"]:
    if o["path"] == "Canvas/XmlCanvas":
        for c in o["components"]:
            if c["type"] == "ButtonIconScript":
                print(c["state"][sys.argv[2]])
                sys.exit(0)
sys.exit(1)
PY
}
opened() { python3 -c 'import json,sys; print("\n".join(json.load(open(sys.argv[1]))["openedUrls"]))' "$1"; }

play() {  # name script-file extra-args...
  local name=$1 file=$2
  shift 2
  mkdir -p "$work/$name/build"
  log="$work/$name/log.txt"
  (cd "$work/$name" && "$rhymes" --headless --script "$file" --log "$log" "$@" >/dev/null 2>&1) || fail "$name: the run failed"
  return 0
}
# The promotions came from a catalogue (offline: in time for every screenshot).
shown() {  # name
  grep -q "XmL downloaded" "$log" || fail "$1: no catalogue"
  if [ "$1" != server ]; then
    grep -q "Icon img downloaded" "$log" || fail "$1: the corner showed no promotion"
    grep -q "banner img downloaded" "$log" || fail "$1: the banner showed no promotion"
    grep -q "Showing default img" "$log" && fail "$1: the defaults showed"
  fi
  return 0
}

mode() {  # name extra-args...
  local name=$1
  shift
  play "$name" "$script" --platform ios "$@"
  shown "$name"
  local b="$work/$name/build"
  for shot in corner banner interstitial gate; do [ -s "$b/promo-$shot.png" ] || fail "$name: no $shot screenshot"; done
  [ "$(field "$b/promo-gate.json" Canvas/XmlCanvas/PromoGate)" = "true -" ] || fail "$name: no gate after the tap"
  [ "$(field "$b/promo-gate-one.json" Canvas/XmlCanvas/PromoGate/Card/Answer)" = "true 1" ] ||
    fail "$name: one digit was not left as typed"
  [ "$(field "$b/promo-gate-wrong.json" Canvas/XmlCanvas/PromoGate/Card/Answer)" = "true -" ] ||
    fail "$name: a wrong answer did not clear the field"
  [ -z "$(opened "$b/promo-gate-wrong.json")" ] || fail "$name: an address left before the right answer"
  if [ "$name" = server ]; then
    echo "$name: catalogue, interstitial and gate as expected"
    return 0
  fi

  # Again, with the question's answer typed on the keypad.
  local answer
  answer=$(corner "$b/promo-gate.json" parental_result)
  { cat "$script"; echo "tap-object Clear"
    for ((i = 0; i < ${#answer}; i++)); do echo "tap-object Key${answer:i:1}"; done
    echo "tap-object Submit"; echo "wait 0.5"; echo "dump build/promo-opened.json"; } > "$work/$name.answered.script"
  play "$name-answered" "$work/$name.answered.script" --platform ios "$@"
  shown "$name-answered"
  local a="$work/$name-answered/build"
  [ "$(corner "$a/promo-gate.json" parental_result)" = "$answer" ] || fail "$name: the second run asked another question"
  [ "$(field "$a/promo-opened.json" Canvas/XmlCanvas/PromoGate)" = "false -" ] || fail "$name: the gate stayed open"
  opened "$a/promo-opened.json" | grep -qE '&ct=BigBanner-NurseryRhymes&mt=8$' ||
    fail "$name: the interstitial's address did not leave: $(opened "$a/promo-opened.json")"
  echo "$name: corner, banner, interstitial and gate as expected; opened $(opened "$a/promo-opened.json")"
}

mode offline
grep -q "Promotions from the packaged catalogue" "$log" || fail "offline: not the packaged catalogue"

"$content" --root "$folder" --port 0 --db "$work/feedback.db" --quiet > "$work/server.txt" &
server_pid=$!
for _ in $(seq 1 100); do grep -q "serving" "$work/server.txt" 2>/dev/null && break; sleep 0.1; done
address=$(grep -o 'http://[0-9.]*:[0-9]*' "$work/server.txt" | head -1)
[ -n "$address" ] || fail "the content server did not start"
mode server --set "net.contentServer=$address"
grep -q "Promotions from the packaged catalogue" "$log" && fail "server: the packaged catalogue was used"

# Android: the interstitial's picture opens nothing and shows no gate.
sed '/^tap-object Picture/q' "$script" > "$work/android.script"
printf 'wait 0.5\ndump build/android.json\n' >> "$work/android.script"
play android "$work/android.script" --platform android
shown android
[ "$(field "$work/android/build/android.json" Canvas/XmlCanvas/PromoGate)" = "false -" ] || fail "android: a gate showed"
[ -z "$(opened "$work/android/build/android.json")" ] || fail "android: an address left"
echo "promo script passed"
