#!/bin/sh
# The whole test run on a fresh Debian machine: install what is missing,
# build, run every test (host, sanitizers, DOSBox) but the benchmark.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
me=test.sh
usage() {
  cat <<'USAGE'
usage: scripts/test.sh
       scripts/test.sh --help

Installs what is missing (scripts/install-deps.sh, as root or with sudo),
builds everything into build/ (or $BUILD_DIR) and runs every test but the
benchmark: ctest -LE bench, in parallel. Status 0 when every test passed.
USAGE
}
. "$root/scripts/args.sh"
no_arguments "$@"
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh"
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure -LE bench
