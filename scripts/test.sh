#!/bin/sh
# The whole test run on a fresh Debian machine: install what is missing,
# build, run every test (host, sanitizers, DOSBox) but the benchmark.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
me=test.sh
case ${1:-} in
  --help | -h)
    cat <<'USAGE'
usage: scripts/test.sh
       scripts/test.sh --help

Installs what is missing (scripts/install-deps.sh, as root or with sudo),
builds everything into build/ (or $BUILD_DIR) and runs every test but the
benchmark: ctest -LE bench, in parallel. Status 0 when every test passed.
USAGE
    exit 0 ;;
  -?*) echo "$me: unknown option $1 (see $me --help)" >&2; exit 2 ;;
esac
if [ $# -ne 0 ]; then
  echo "$me: takes no arguments (see $me --help)" >&2
  exit 2
fi
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh"
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure -LE bench
