#!/usr/bin/env bash
# The web view in a headless run of the app: it cannot open and says so, the dump records the
# page, what the filter took over and that nothing is shown.
set -euo pipefail
rhymes=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat > "$out/run.script" <<SCRIPT
wait 0.5
call TorvaPlugin TorvaPlugin.PluginManager OpenWebPage http://127.0.0.1:9/more.html
navigate http://127.0.0.1:9/next.html
dump $out/open.json
navigate https://apps.example.com/details?id=org.rhymes.farm
navigate market://details?id=org.rhymes.farm
dump $out/closed.json
quit
SCRIPT
"$rhymes" --headless --scene HomeScreenScene --script "$out/run.script" --log "$out/log.txt" >/dev/null 2>&1
python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
opened = json.load(open(out + "/open.json"))["webView"]
closed = json.load(open(out + "/closed.json"))["webView"]
log = open(out + "/log.txt").read()
def check(ok, what):
    if not ok:
        print("headless web view:", what, "\nopen:", opened, "\nclosed:", closed)
        sys.exit(1)
check(opened == {"address": "http://127.0.0.1:9/next.html", "shown": True, "available": False, "cancelled": []},
      "the opened page and the followed link are recorded")
check(closed["address"] == "http://127.0.0.1:9/next.html" and not closed["shown"], "a store link closes the view")
check(closed["cancelled"] == ["https://apps.example.com/details?id=org.rhymes.farm", "market://details?id=org.rhymes.farm"],
      "the store links are taken over")
check("Web view cannot open http://127.0.0.1:9/more.html: no window to show it over (headless run)" in log,
      "the run says the web view cannot open")
check("Redirecting to market://details?id=org.rhymes.farm" in log, "every navigation asks the filter")
PY
echo "headless web view passed"
