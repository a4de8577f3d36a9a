#!/bin/sh
# One command: install what is missing, then build and run every test twice,
# first with AddressSanitizer + UndefinedBehaviorSanitizer, then in the normal
# build. The output ends with CTest's own summary of the normal build.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs="$(nproc)"

echo "=== sanitizer build (ASan + UBSan) ==="
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/../tools/lsan.supp" \
  ctest --output-on-failure -j"$jobs")

echo "=== normal build ==="
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cd build && ctest --output-on-failure -j"$jobs"
