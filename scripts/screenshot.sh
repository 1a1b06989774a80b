#!/bin/sh
# Regenerates docs/installer-screen.png, the installer's screen in a real
# DOSBox window (scripts/screenshot.py): installs the X tools it needs
# (Xvfb, xdotool, ImageMagick) and builds the install disk first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh" xvfb xdotool imagemagick
BUILD_DIR=$build "$root/scripts/build.sh"
exec python3 "$root/scripts/screenshot.py" --build "$build" "$@"
