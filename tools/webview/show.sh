#!/usr/bin/env bash
# Opens a loopback page in the app's web view, in a real window under Xvfb: the app's home
# screen with the browser window over it. Writes a screenshot of the whole display.
#   bash tools/webview/show.sh [screenshot.png] [rhymes binary]
set -euo pipefail
cd "$(dirname "$0")/../.."
shot="$(realpath -m "${1:-webview.png}")"
bin="${2:-}"
if [ -z "$bin" ]; then
  for b in build/app/rhymes build-asan/app/rhymes; do [ -x "$b" ] && { bin="$b"; break; }; done
fi
[ -x "$bin" ] || { echo "show: build the app first (no build/app/rhymes)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "show: ffmpeg is needed to capture the display" >&2; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
work="$(mktemp -d)"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory tools/webview >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cat > "$work/run.script" <<SCRIPT
wait 2
call TorvaPlugin TorvaPlugin.PluginManager OpenWebPage http://127.0.0.1:$port/index.html
wait 4
dump $work/dump.json
wait 0.5
quit
SCRIPT
cat > "$work/run.sh" <<RUN
"$bin" --window 1280x720 --scene HomeScreenScene --script "$work/run.script" --log "$work/log.txt" &
app=\$!
sleep 1
while [ ! -f "$work/dump.json" ] && kill -0 \$app 2>/dev/null; do sleep 0.2; done
ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 1280x720 -i "\$DISPLAY" -frames:v 1 "$shot"
wait \$app
RUN
xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/run.sh"
grep -E "Redirecting to|Web view" "$work/log.txt" || true
grep -q "\"address\": \"http://127.0.0.1:$port/index.html\"" "$work/dump.json" || { echo "show: the web view did not open the page" >&2; exit 1; }
echo "show: $shot"
