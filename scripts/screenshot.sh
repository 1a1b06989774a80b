#!/bin/sh
# Regenerates docs/installer-screen.png, the installer's screen in a real
# DOSBox window (scripts/screenshot.py): installs the X tools it needs
# (Xvfb, xdotool, ImageMagick) and builds the install disk first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
me=screenshot.sh
usage() {
  cat <<'USAGE'
usage: scripts/screenshot.sh [--out PNG]
       scripts/screenshot.sh --help

Installs what is missing (scripts/install-deps.sh with Xvfb, xdotool and
ImageMagick), builds into build/ (or $BUILD_DIR), then runs the window demo
on a virtual X display, types A:\INSTALL and C:\WIN31, and photographs the
DOSBox window into PNG (docs/installer-screen.png unless given).
USAGE
}
. "$root/scripts/args.sh"
out=
while [ $# -gt 0 ]; do
  case $1 in
    --help | -h) usage; exit 0 ;;
    --out) [ $# -gt 1 ] || wrong "--out needs a file"; out=$2; shift ;;
    --out=?*) out=${1#--out=} ;;
    -*) wrong "unknown option $1" ;;
    *) wrong "takes no operand: $1" ;;
  esac
  shift
done
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh" xvfb xdotool imagemagick
BUILD_DIR=$build "$root/scripts/build.sh"
exec python3 "$root/scripts/screenshot.py" --build "$build" ${out:+"--out=$out"}
