#!/bin/sh
# The whole test run on a fresh Debian machine: install what is missing,
# build, run every test (host, sanitizers, DOSBox) but the benchmark.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
BUILD_DIR=$build "$root/scripts/build.sh"
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure -LE bench
