#!/bin/bash
# The compression benchmark, on the package (the install disk's .CMP files
# against package/) and on the second corpus (tests/corpus): each file's
# .CMP size, header included, against xz -9e, bzip2 -9, zstd --ultra -22
# and, for a sound, flac -8 -e -p --no-padding --no-seektable and
# wavpack -hhx6 (tests/cmp/peers.py: the size of the output file as a user
# gets it), the smallest of them and CMP/smallest, the method cmppack chose
# (cmppack test), and the instructions EXPLODE's decoder executes per output
# byte (count_decode.sh: callgrind on the decoder built with EXPLODE's flags
# for 32-bit, start-up and set-up included); then the whole package's count.
#
# usage: bench/bench.sh [--check] BUILD_DIR
#   BUILD_DIR: a build configured with -DBENCH=ON (tools/cmppack,
#   tools/cmpcount32, dist/disk/, corpus/).
#   --check: exit 1 if a file over 10 KB costs more than 150 instructions
#   per byte or the package more than 40 million instructions.
set -euo pipefail
check=0
[ "${1:-}" = --check ] && { check=1; shift; }
build=${1:?usage: bench.sh [--check] BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
cmppack=$build/tools/cmppack
export CMPCOUNT32=$build/tools/cmpcount32
for need in "$cmppack" "$CMPCOUNT32" "$build/dist/disk" "$build/corpus/packed.stamp"; do
  [ -e "$need" ] || { echo "bench: $need is missing: build with -DBENCH=ON first" >&2; exit 2; }
done
MAX_PER_BYTE=150
PER_BYTE_FROM=10240
MAX_PACKAGE=40000000
PEERS="xz bzip2 zstd flac wavpack"

problems=()
header() {
  printf '\n%s\n%-13s %8s %8s' "$1" file original .CMP
  for p in $PEERS; do printf ' %8s' "$p"; done
  printf ' %8s %8s %-8s %8s\n' smallest CMP/small method ins/byte
}

# table ORIGINAL:CMP...: one row per pair; sets t_orig, t_cmp and t_ins.
table() {
  t_orig=0 t_cmp=0 t_ins=0
  local cmps=() pair
  for pair in "$@"; do cmps+=("${pair#*:}"); done
  local counts
  counts=$("$here/count_decode.sh" "${cmps[@]}" | sed '1d;$d')
  local i=0
  for pair in "$@"; do
    local orig_file=${pair%%:*} cmp_file=${pair#*:}
    local orig cmp_size method ins name
    name=$(basename "$orig_file")
    orig=$(stat -c %s "$orig_file")
    cmp_size=$(stat -c %s "$cmp_file")
    method=$("$cmppack" test "$cmp_file" | awk -F', ' '{print $3}')
    local line
    line=$(sed -n "$((i + 1))p" <<<"$counts")
    read -r _ bytes ins _ <<<"$line"
    [ "$bytes" = "$orig" ] || { echo "bench: $cmp_file expands to $bytes bytes, not $orig" >&2; exit 1; }
    declare -A size=()
    local kv
    for kv in $(python3 "$src/tests/cmp/peers.py" "$orig_file" | cut -d' ' -f2-); do
      size[${kv%=*}]=${kv#*=}
    done
    local best=- best_size=0 p
    printf '%-13s %8d %8d' "$name" "$orig" "$cmp_size"
    for p in $PEERS; do
      printf ' %8s' "${size[$p]:--}"
      if [ -n "${size[$p]:-}" ] && { [ "$best_size" = 0 ] || [ "${size[$p]}" -lt "$best_size" ]; }; then
        best=$p best_size=${size[$p]}
      fi
    done
    local per_byte=$((orig ? ins / orig : 0))
    printf ' %8s %8s %-8s %8d\n' "$best" "$(awk -v a="$cmp_size" -v b="$best_size" 'BEGIN{printf "%.3f", a/b}')" \
      "$method" "$per_byte"
    if [ "$orig" -gt $PER_BYTE_FROM ] && [ $per_byte -gt $MAX_PER_BYTE ]; then
      problems+=("$name costs $per_byte instructions per byte (over $MAX_PER_BYTE)")
    fi
    t_orig=$((t_orig + orig)) t_cmp=$((t_cmp + cmp_size)) t_ins=$((t_ins + ins))
    i=$((i + 1))
    unset size
  done
}

pairs=()
names=$(python3 "$src/disk/package_list.py" names "$src/package") || exit 1
for name in $(printf '%s\n' $names | LC_ALL=C sort); do
  pairs+=("$src/package/$name:$build/dist/disk/${name%.*}.CMP")
done
header "package (install disk)"
table "${pairs[@]}"
package_ins=$t_ins
printf 'package: %d bytes in %d of .CMP; %d instructions to expand all (%d per byte)\n' \
  "$t_orig" "$t_cmp" "$package_ins" $((package_ins / t_orig))
if [ "$package_ins" -gt $MAX_PACKAGE ]; then
  problems+=("the package costs $package_ins instructions (over $MAX_PACKAGE)")
fi

pairs=()
for f in "$build"/corpus/files/*; do
  base=$(basename "$f")
  pairs+=("$f:$build/corpus/cmp/${base%.*}.CMP")
done
header "second corpus"
table "${pairs[@]}"
printf 'corpus: %d bytes in %d of .CMP; %d instructions to expand all (%d per byte)\n' \
  "$t_orig" "$t_cmp" "$t_ins" $((t_ins / t_orig))
echo "(smallest: the smallest peer; ins/byte: instructions per output byte of EXPLODE's decoder, callgrind)"

if [ ${#problems[@]} = 0 ]; then
  echo "cost goals: met"
else
  echo "cost goals: NOT met:"
  printf '  %s\n' "${problems[@]}"
fi
[ $check = 0 ] || [ ${#problems[@]} = 0 ]
