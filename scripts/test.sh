#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
# --plain: an ordinary debug build instead.
# Then every fuzz target runs at once for STAGE_FUZZ_SECONDS (default 60; 0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-asan
flags=(-DCMAKE_BUILD_TYPE=Debug -DSTAGE_SANITIZE=ON -DSTAGE_BUILD_BENCH=OFF)
if [ "${1:-}" = "--plain" ]; then
  dir=build
  flags=(-DCMAKE_BUILD_TYPE=Debug -DSTAGE_BUILD_BENCH=OFF)
fi

bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$jobs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$dir" --output-on-failure -j"$jobs"

fuzz_seconds=${STAGE_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  unset ASAN_OPTIONS UBSAN_OPTIONS
  bash scripts/fuzz.sh --all "$fuzz_seconds"
fi
