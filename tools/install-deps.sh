#!/bin/sh
# Installs the Debian 12 packages the tracker, its windows and its tests need,
# and only those that are missing. Needs root (or sudo) when something is missing.
set -eu

PACKAGES="cmake g++ make pkg-config googletest libgtest-dev libfltk1.3-dev \
  xvfb xdotool x11-utils imagemagick tinyproxy iproute2 util-linux clang-14 libclang-rt-14-dev"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

echo "Installing:$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
