#!/bin/sh
# Stops the X server recorded by xvfb-start.sh in the state file $1.
set -u
state="$1"
[ -f "$state" ] || exit 0
pid=$(cut -d' ' -f2 "$state")
kill "$pid" 2>/dev/null
rm -f "$state"
exit 0
