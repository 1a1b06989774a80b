#!/bin/sh
# The main job on a fresh Debian machine: install what is missing, build the
# programs and the install disk, then install from the floppy image in
# DOSBox (headless) and check the installed files. --window opens DOSBox in a
# window instead, with the disk as A: and a scratch C:\WINDOWS, to try it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh"
exec python3 "$root/scripts/install_demo.py" --build "$build" "$@"
