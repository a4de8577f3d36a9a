#!/bin/sh
# One command: install what is missing, build, and run the tracker.
# The tracker keeps its settings files beside its executable (build/tracker/).
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tessaly-tracker -j"$(nproc)"
exec build/tracker/tessaly-tracker "$@"
