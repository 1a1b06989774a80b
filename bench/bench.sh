#!/bin/bash
# Compares the .CMP size of each package file with gzip -9, bzip2 -9,
# xz -9e and (sounds) flac -8, and measures the decoder's cost in
# instructions per output byte: callgrind counts the instructions executed
# inside cmp_decode (inclusive) while `cmppack unpack` expands the file.
#
# usage: bench.sh CMPPACK [PACKAGE_DIR] [--check]
#   --check: exit 1 unless every sound's .CMP is smaller than its xz -9e and
#            flac -8, the help file's is no larger than its xz -9e, and the
#            six together are at most 75% of xz -9e's total.
# Needs gzip, bzip2, xz-utils, flac and valgrind.
set -euo pipefail
cmppack=${1:?usage: bench.sh CMPPACK [PACKAGE_DIR] [--check]}
pkg=${2:-$(dirname "$0")/../package}
check=0
for a in "$@"; do [ "$a" = --check ] && check=1; done
for tool in gzip bzip2 xz flac valgrind; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is not installed" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

files="NOW_WHAT.WAV BELLS.WAV HEY_YOU.WAV BUZZER.WAV BE_BACK.WAV VELMORA.HLP"
printf '%-13s %8s %8s %8s %8s %8s %8s %7s %9s\n' file original .CMP gzip-9 bzip2-9 xz-9e flac-8 CMP/xz Ir/byte
t_orig=0 t_cmp=0 t_gz=0 t_bz=0 t_xz=0 t_fl=0 t_ir=0 ok=1
for f in $files; do
  src=$pkg/$f
  orig=$(stat -c %s "$src")
  "$cmppack" pack "$src" "$tmp/$f.CMP" >/dev/null
  cmp_size=$(stat -c %s "$tmp/$f.CMP")
  gz=$(gzip -9 -c "$src" | wc -c)
  bz=$(bzip2 -9 -c "$src" | wc -c)
  xzs=$(xz -9e -c "$src" | wc -c)
  fl=-
  if [ "${f##*.}" = WAV ]; then
    flac -8 --force -s -o "$tmp/$f.flac" "$src"
    fl=$(stat -c %s "$tmp/$f.flac")
    t_fl=$((t_fl + fl))
    { [ "$cmp_size" -lt "$xzs" ] && [ "$cmp_size" -lt "$fl" ]; } || ok=0
  else
    [ "$cmp_size" -le "$xzs" ] || ok=0
  fi
  valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" --toggle-collect='cmp_decode*' \
    "$cmppack" unpack "$tmp/$f.CMP" "$tmp/out" 2>"$tmp/cg.log" >/dev/null
  cmp -s "$tmp/out" "$src" || { echo "bench: $f did not round-trip" >&2; exit 1; }
  ir=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$tmp/cg.out")
  [ -n "$ir" ] || ir=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$tmp/cg.out")
  t_orig=$((t_orig + orig)) t_cmp=$((t_cmp + cmp_size)) t_gz=$((t_gz + gz)) t_bz=$((t_bz + bz))
  t_xz=$((t_xz + xzs)) t_ir=$((t_ir + ir))
  printf '%-13s %8d %8d %8d %8d %8d %8s %6d%% %9d\n' "$f" "$orig" "$cmp_size" "$gz" "$bz" "$xzs" "$fl" \
    $((cmp_size * 100 / xzs)) $((ir / orig))
done
printf '%-13s %8d %8d %8d %8d %8d %8d %6d%% %9d\n' total "$t_orig" "$t_cmp" "$t_gz" "$t_bz" "$t_xz" "$t_fl" \
  $((t_cmp * 100 / t_xz)) $((t_ir / t_orig))
echo "(flac total: the five sounds only; Ir/byte: instructions inside cmp_decode per output byte, callgrind)"
[ $((t_cmp * 100)) -le $((t_xz * 75)) ] || ok=0
if [ $ok = 1 ]; then echo "goals: met"; else echo "goals: NOT met"; fi
[ $check = 0 ] || [ $ok = 1 ]
