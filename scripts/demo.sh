#!/bin/sh
# The main job on a fresh Debian machine: install what is missing, build the
# programs and the install disk, then install from the floppy image in
# DOSBox (headless) and check the installed files. --window opens DOSBox in a
# window instead, with the disk as A: and a scratch C:\WINDOWS, to try it.
# The options are read, and a window's display looked for, before anything
# is installed or built.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
me=demo.sh

usage() {
  cat <<'USAGE'
usage: scripts/demo.sh [--ask] [--window] [--package FOLDER]
       scripts/demo.sh --help

Installs what is missing (scripts/install-deps.sh), builds into build/ (or
$BUILD_DIR), then installs from the floppy image in a headless DOSBox, as
COMMAND /C A:\INSTALL from C:\>, and checks every installed file against
the package. Status 0: all files identical; 1 otherwise.

  --ask             C: has no C:\WINDOWS, only an empty C:\WIN31: each
                    installer asks, and C:\WIN31 is the answer
  --window          DOSBox in a window, at C:\> with the same drives, for
                    you to type A:\INSTALL yourself (needs an X display)
  --package FOLDER  a publisher's folder (files.txt and its files) in place
                    of package/: its disk is made by scripts/make-disk.sh
USAGE
}

. "$root/scripts/args.sh"

window=
left=$#
while [ "$left" -gt 0 ]; do
  arg=$1
  shift
  left=$((left - 1))
  case $arg in
    --help | -h) usage; exit 0 ;;
    --ask) set -- "$@" --ask ;;
    --window) window=1; set -- "$@" --window ;;
    --package)
      [ "$left" -gt 0 ] || wrong "--package needs a folder"
      # As one word, so that a folder that begins with '-' stays a folder.
      set -- "$@" "--package=$1"
      shift
      left=$((left - 1)) ;;
    --package=?*) set -- "$@" "$arg" ;;
    -*) wrong "unknown option $arg" ;;
    *) wrong "takes no operand: $arg" ;;
  esac
done

# Without a display DOSBox would fall back to the text terminal: say so
# before the build rather than after it.
if [ -n "$window" ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "$me: --window needs an X display, and DISPLAY is not set. Run it from a desktop session," \
         "or without --window for the headless installation." >&2
    exit 1
  fi
  if command -v python3 >/dev/null 2>&1; then
    python3 "$root/scripts/install_demo.py" --display-check || exit 1
  fi
fi

build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh"
exec python3 "$root/scripts/install_demo.py" --build "$build" "$@"
