#!/usr/bin/env bash
# Which renderer the app's window draws with under Xvfb, whose GL is drawn on the CPU: the
# default ("auto") and "software" take the software renderer, "gpu" keeps GL (when this
# display offers GL at all).
set -euo pipefail
rhymes=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing (bash scripts/setup.sh installs it)"
  exit 1
fi
run() {  # name, arguments...
  local name=$1
  shift
  xvfb-run -a -s "-screen 0 1280x720x24" "$rhymes" --peer-empty --window 640x360 --no-vsync --log "$out/$name.txt" "$@" >/dev/null 2>&1 ||
    { echo "the run '$name' failed"; cat "$out/$name.txt"; exit 1; }
  grep -o 'Drawing with the [a-z0-9]* renderer' "$out/$name.txt" | head -1
}
expect() {  # name, wanted line, arguments...
  local name=$1 want=$2
  shift 2
  local got
  got=$(run "$name" "$@")
  [ "$got" = "$want" ] || { echo "$name: wanted '$want', got '$got'"; cat "$out/$name.txt"; exit 1; }
}
expect auto "Drawing with the software renderer"
expect software "Drawing with the software renderer" --software
expect software-setting "Drawing with the software renderer" --set render.renderer=software
if run gpu --gpu >/dev/null && ! grep -q "No GPU renderer" "$out/gpu.txt"; then
  expect gpu "Drawing with the opengl renderer" --gpu
  expect gpu-setting "Drawing with the opengl renderer" --set render.renderer=gpu
  expect gpu-over-setting "Drawing with the opengl renderer" --set render.renderer=software --gpu
else
  echo "no GL on this display: the forced-GL runs are not checked"
fi
echo "renderer choice passed"
