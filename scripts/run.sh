#!/usr/bin/env bash
# Sets up, builds the app in release mode and runs it; arguments go to the app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTAGE_BUILD_TESTS=OFF -DSTAGE_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j"$jobs" --target rhymes
exec ./build-release/app/rhymes "$@"
