#!/bin/sh
# One command: install what is missing, then build and run every test twice,
# first with AddressSanitizer + UndefinedBehaviorSanitizer, then in the normal
# build. The output ends with CTest's own summary of the normal build.
#
# The integration and window tests start the real tracker on its fixed ports
# (5497-5499). Each CTest run gets a private network namespace with its own
# loopback when the machine allows one, so a tracker already running here
# cannot collide with the tests.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs="$(nproc)"
root="$PWD"

in_private_net() {
  if unshare --net true 2>/dev/null; then
    unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
  else
    echo "(no private network namespace here: tests use the machine's loopback)"
    "$@"
  fi
}

echo "=== sanitizer build (ASan + UBSan) ==="
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(
  cd build-asan
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions="$root/tools/lsan.supp"
  in_private_net ctest --output-on-failure -j"$jobs"
)

echo "=== normal build ==="
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cd build && in_private_net ctest --output-on-failure -j"$jobs"
