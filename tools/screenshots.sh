#!/usr/bin/env bash
# Screenshots of every screen, headless (offscreen renderer), into docs/screenshots/:
# each screen at 1280x720, and home, menu, gate, credits and Jack and Jill at 1024x768,
# 2560x1080 and 720x1280; the plug-in's rate-us, star-rating and feedback dialogs at 1280x720
# and 1920x1080; the house promotions at 1280x720.
#   bash tools/screenshots.sh [output folder] [rhymes binary]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshots}"
bin="${2:-}"
if [ -z "$bin" ]; then
  for b in build/app/rhymes build-asan/app/rhymes; do [ -x "$b" ] && { bin="$b"; break; }; done
fi
[ -x "$bin" ] || { echo "screenshots: build the app first (no build/app/rhymes)" >&2; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # size scene script-text [app options]
  printf '%s\nquit\n' "$3" > "$work/s.script"
  "$bin" --headless --window "$1" --scene "$2" --seed 1 --script "$work/s.script" --log "$work/log.txt" "${@:4}" >/dev/null 2>&1 \
    || { echo "screenshots: the $2 run at $1 failed; see its log:" >&2; tail -5 "$work/log.txt" >&2; exit 1; }
}

# The home screen, its exit panel, the parental gate after a wrong answer, the info and the
# credits list (the seed makes the gate ask 3 + 2).
shell() {  # size suffix all
  local s="$1" x="$2" all="$3" extra=""
  if [ "$all" = all ]; then
    extra="key back
wait 0.5
screenshot $out/home-exit$x.png
tap-object ExitNoButton
wait 0.5"
  fi
  run "$s" HomeScreenScene "wait 2.5
screenshot $out/home$x.png
$extra
seed 1
tap-object InfoButton
wait 0.5
tap-object Key4
wait 0.3
screenshot $out/gate$x.png
tap-object Key5
wait 1
$( [ "$all" = all ] && echo "screenshot $out/credits-info$x.png" )
tap-object CreditsButton
wait 0.5
screenshot $out/credits$x.png"
  run "$s" RhymeSetScene "wait 1.5
screenshot $out/menu$x.png"
  run "$s" JackAndJill "wait 4.5
screenshot $out/jack-and-jill$x.png"
}

shell 1280x720 "" all
run 1280x720 JackAndJill "wait 1.5
screenshot $out/jack-and-jill-intro.png"
for scene in ItsRainingScene:its-raining HumptyDumpty:humpty-dumpty ItsyBitsySpider:itsy-bitsy-spider \
             BabaBlackSheep:baa-baa-black-sheep Playground:playground Demo:demo; do
  run 1280x720 "${scene%%:*}" "wait 4.5
screenshot $out/${scene##*:}.png"
done
for size in 1024x768 2560x1080 720x1280; do shell "$size" "-$size" some; done
# The plug-in's rate-us question, star rating (four stars given) and feedback form, opened as
# scripts open them, at 1280x720 and 1920x1080; nothing is sent.
dialogs() {  # size suffix
  run "$1" HomeScreenScene "wait 1
call TorvaPlugin TorvaPlugin.PluginManager ShowRateUsDialog
wait 1.2
screenshot $out/rate-us$2.png
tap-object LaterButton
wait 0.2
call TorvaPlugin TorvaPlugin.PluginManager ShowRateUsWithFeedback
wait 0.3
tap-object Star4
wait 0.2
screenshot $out/star-rating$2.png
tap-object FeedbackButton
wait 0.3
tap-object Message
type Our little one sings along every evening. Could you add Hickory Dickory Dock, please?
wait 0.2
screenshot $out/feedback$2.png"
}
dialogs 1280x720 ""
dialogs 1920x1080 "-1920x1080"
# The house promotions on iOS from the packaged catalogue: the corner, the menu's banner, the
# house interstitial on the second visit home (phone and tablet layouts), its sum question. The
# menu's back button brings the ads' interstitial first; it is closed before the shot.
run 1280x720 HomeScreenScene "wait 3
screenshot $out/promo-corner.png
tap-object PlayButton
wait 2.5
screenshot $out/promo-banner.png
tap-object BackButton
wait 1.2
tap-object TorvaPlugin/HouseAds/Interstitial/AdClose
wait 1
screenshot $out/promo-interstitial.png
tap-object Picture
wait 1.2
tap-object Key1
wait 0.2
screenshot $out/promo-gate.png" --platform ios
run 1280x720 HomeScreenScene "wait 3
tap-object PlayButton
wait 2.5
tap-object BackButton
wait 1.2
tap-object TorvaPlugin/HouseAds/Interstitial/AdClose
wait 1
screenshot $out/promo-interstitial-tablet.png" --platform ios --set device.model=iPad
ls "$out"/*.png | wc -l | xargs echo "screenshots written to $out:"
