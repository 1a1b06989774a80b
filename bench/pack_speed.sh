#!/bin/bash
# The packer's speed and memory on every shape of tools/shapes/shapes.h
# (zeros, a 16-byte pattern, text, noise, sound of each layout), BYTES each
# (16,777,215 unless given: the largest file the format holds): seconds,
# MB/s and peak resident memory per input byte of `cmppack pack` alone and
# with the size goal as the build packs (-g, disk/size_goal.py), one run
# each on one core (GNU time's processor seconds, user and system, which
# the machine's other work does not change, and its maximum resident set).
#
# usage: bench/pack_speed.sh BUILD_DIR [BYTES]
set -euo pipefail
build=${1:?usage: pack_speed.sh BUILD_DIR [BYTES]}
bytes=${2:-16777215}
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
cmppack=$build/tools/cmppack
make_shape=$build/tools/make_shape
for need in "$cmppack" "$make_shape" /usr/bin/time; do
  [ -x "$need" ] || { echo "pack_speed: $need is missing" >&2; exit 2; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/pack_speed.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# measure ARGS...: "seconds peak_kilobytes" of one cmppack pack run.
measure() {
  /usr/bin/time -f '%U %S %M' -o "$tmp/time" "$cmppack" pack "$@" >"$tmp/log"
  awk '{printf "%.2f %d\n", $1 + $2, $3}' "$tmp/time"
}

printf '%-15s %9s %9s %7s %7s %9s %7s %7s %s\n' shape bytes .CMP s MB/s 'RSS B/B' '-g s' ratio method
for shape in $("$make_shape" --list); do
  in=$tmp/$shape.in
  "$make_shape" "$shape" "$bytes" "$in"
  read -r secs kb <<<"$(measure "$in" "$tmp/out.cmp")"
  size=$(stat -c %s "$tmp/out.cmp")
  method=$("$cmppack" test "$tmp/out.cmp" | awk -F', ' '{print $3}')
  goal=$(python3 "$src/disk/size_goal.py" "$in")
  read -r gsecs _ <<<"$(measure -g "$goal" "$in" "$tmp/goal.cmp")"
  awk -v n="$bytes" -v s="$secs" -v kb="$kb" -v g="$gsecs" -v c="$size" -v sh="$shape" -v m="$method" 'BEGIN {
    printf "%-15s %9d %9d %7.2f %7.2f %9.1f %7.2f %7.2f %s\n", sh, n, c, s, n / 1e6 / (s > 0 ? s : 0.01),
      kb * 1024 / n, g, g / (s > 0 ? s : 0.01), m }'
done
echo "(s: processor seconds of cmppack pack; -g s: with the size goal of disk/size_goal.py; ratio: the two;"
echo " RSS B/B: peak resident memory of cmppack pack per input byte)"
