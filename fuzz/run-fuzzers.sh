#!/bin/sh
# Builds the fuzz targets with clang-14 (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, every library instrumented for coverage) and
# runs each for a bounded time, starting from its seed corpus. New inputs
# go to a scratch corpus in the build folder, never into the source tree.
# Usage: fuzz/run-fuzzers.sh [seconds-per-target] [build-folder]
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build="${2:-build-tools/fuzz}"

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_TESTS=OFF -DTESSALY_GUI=OFF \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null

targets=""
for source in fuzz/fuzz_*.cpp; do
  targets="$targets $(basename "$source" .cpp)"
done
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j"$(nproc)"

root="$(pwd)"
bin="$(cd "$build" && pwd)/fuzz"
status=0
for target in $targets; do
  name="${target#fuzz_}"
  work="$bin/work/$name"
  mkdir -p "$work/corpus" "$work/crashes"
  echo "=== $target: $seconds s ==="
  if (cd "$work" && "$bin/$target" -max_total_time="$seconds" -artifact_prefix=crashes/ \
        -print_final_stats=1 corpus "$root/fuzz/corpus/$name" >fuzz.log 2>&1); then
    :
  else
    status=1
  fi
  tail -n 12 "$work/fuzz.log"
  if [ -n "$(ls -A "$work/crashes")" ]; then
    echo "$target: failing inputs are in $work/crashes"
    status=1
  fi
done
exit $status
