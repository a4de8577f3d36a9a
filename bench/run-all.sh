#!/bin/sh
# Builds the tracker and the benchmark programs (Release) and runs every
# benchmark, printing their figures. All traffic stays on 127.0.0.1; each
# program starts its own tracker on ports 5498/5499, so nothing else may be
# using them meanwhile.
# Usage: bench/run-all.sh [build-folder]   (default: build-tools/release)
set -eu
cd "$(dirname "$0")/.."
build="${1:-build-tools/release}"
targets="tessaly-tracker bench-ingest bench-listing bench-concurrency bench-memory"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_GUI=OFF \
  -DCMAKE_CXX_FLAGS= >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j"$(nproc)"

tracker="$build/tracker/tessaly-tracker"
status=0
for bench in bench-ingest bench-listing bench-concurrency bench-memory; do
  echo "=== $bench ==="
  "$build/bench/$bench" --tracker "$tracker" || status=1
done
exit $status
