#!/bin/sh
# Configures and builds everything into build/ (or $BUILD_DIR).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
me=build.sh
usage() {
  cat <<'USAGE'
usage: scripts/build.sh
       scripts/build.sh --help

Configures and builds the programs, the install disk (build/dist/), the
host tools and the tests into build/, or into $BUILD_DIR when it is set.
It installs nothing: scripts/install-deps.sh does (scripts/test.sh and
scripts/demo.sh run both).
USAGE
}
. "$root/scripts/args.sh"
no_arguments "$@"
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
