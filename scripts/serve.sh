#!/usr/bin/env bash
# Builds and starts the content server on 127.0.0.1, serving server/content/ (port 8080 unless
# given). Feedback posts go to build-release/feedback.db. Stop it with Ctrl-C. Point the app
# at it with: bash scripts/run.sh --set net.contentServer=http://127.0.0.1:PORT
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8080}"
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTAGE_BUILD_TESTS=OFF -DSTAGE_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j"$jobs" --target rhymes-content >/dev/null
exec ./build-release/server/rhymes-content --root server/content --port "$port" --db build-release/feedback.db
