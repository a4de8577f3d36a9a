#!/bin/sh
# Starts a private X server for the gui tests on the first free display
# number from 90 up and records ":N PID" in the state file given as $1.
# -noreset: a server that resets when its last client leaves refuses new
# connections for a moment, which would fail the next test at random.
set -u
state="$1"
# A server left behind by an interrupted run is stopped first.
"$(dirname "$0")/xvfb-stop.sh" "$state"
n=90
while [ "$n" -lt 140 ]; do
  if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
    n=$((n + 1))
    continue
  fi
  setsid Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
  pid=$!
  i=0
  while [ "$i" -lt 100 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi  # lost a race for :n
    if xdpyinfo -display ":$n" >/dev/null 2>&1; then
      echo ":$n $pid" >"$state"
      exit 0
    fi
    i=$((i + 1))
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  n=$((n + 1))
done
echo "no X server could be started" >&2
exit 1
