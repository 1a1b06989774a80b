#!/bin/bash
# The compression benchmark, on the package (the install disk's .CMP files
# against package/) and on the second corpus (tests/corpus): each file's
# .CMP size, header included, against gzip -9, xz -9e, bzip2 -9,
# zstd --ultra -22 and, for a sound, flac -8 -e -p --no-padding
# --no-seektable and wavpack -hhx6 (disk/peers.py: the size of the
# output file as a user gets it), the smallest fast peer (gzip, zstd, flac:
# the size goal) and CMP over it, the method cmppack chose (cmppack test),
# and the instructions EXPLODE's decoder executes per output byte
# (count_decode.sh: callgrind on the decoder built with EXPLODE's flags for
# 32-bit, start-up and set-up included); then the whole package's count,
# the packing times of both sets beside zstd and flac (pack_times.py) and
# the install-time model of the disk and of the second corpus
# (install_time.py, --files).
#
# usage: bench/bench.sh [--check] [--readme] BUILD_DIR
#   BUILD_DIR: a build configured with -DBENCH=ON (tools/cmppack,
#   tools/cmpcount32, dist/disk/, corpus/).
#   --check: exit 1 if a file of the package or the corpus has a .CMP
#   larger than its smallest fast peer.
#   --readme: measure EXPLODE's run overhead in DOSBox and write the
#   tables (sizes, the disk's and the corpus's install time, and the
#   summary of both) between their markers into bench/recorded-figures.md,
#   which the checks read, and into the pages that quote them
#   (docs/install-time.md, docs/compression.md, README.md).
set -euo pipefail
check=0 readme=0
while [ $# -gt 1 ]; do
  case $1 in
    --check) check=1 ;;
    --readme) readme=1 ;;
    *) echo "bench: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
build=${1:?usage: bench.sh [--check] [--readme] BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
cmppack=$build/tools/cmppack
export CMPCOUNT32=$build/tools/cmpcount32
for need in "$cmppack" "$CMPCOUNT32" "$build/dist/disk" "$build/corpus/packed.stamp"; do
  [ -e "$need" ] || { echo "bench: $need is missing: build with -DBENCH=ON first" >&2; exit 2; }
done
PEERS="gzip xz bzip2 zstd flac wavpack"
FAST="gzip zstd flac"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

problems=()
header() {
  printf '\n%s\n%-13s %8s %8s' "$1" file original .CMP
  for p in $PEERS; do printf ' %8s' "$p"; done
  printf ' %8s %8s %-8s %8s\n' fast CMP/fast method ins/byte
}

# The peers that take every file, whose totals the summary gives.
ALL_FILES="gzip bzip2 xz zstd"

# table ORIGINAL:CMP...: one row per pair; sets t_orig, t_cmp, t_ins,
# t_best (each file's smallest fast peer) and t_peer (ALL_FILES' totals).
table() {
  t_orig=0 t_cmp=0 t_ins=0 t_best=0
  declare -gA t_peer=()
  local p
  for p in $ALL_FILES; do t_peer[$p]=0; done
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
    method=$("$cmppack" test --fields "$cmp_file" | sed -n 's/.* method=\([^ ]*\).*/\1/p')
    local line
    line=$(sed -n "$((i + 1))p" <<<"$counts")
    read -r _ bytes ins _ <<<"$line"
    [ "$bytes" = "$orig" ] || { echo "bench: $cmp_file expands to $bytes bytes, not $orig" >&2; exit 1; }
    declare -A size=()
    local kv
    for kv in $(python3 "$src/disk/peers.py" "$orig_file" | cut -d' ' -f2-); do
      size[${kv%=*}]=${kv#*=}
    done
    local best=- best_size=0 p
    printf '%-13s %8d %8d' "$name" "$orig" "$cmp_size"
    for p in $PEERS; do printf ' %8s' "${size[$p]:--}"; done
    for p in $FAST; do
      if [ -n "${size[$p]:-}" ] && { [ "$best_size" = 0 ] || [ "${size[$p]}" -lt "$best_size" ]; }; then
        best=$p best_size=${size[$p]}
      fi
    done
    local per_byte=$((orig ? ins / orig : 0))
    printf ' %8s %8s %-8s %8d\n' "$best" "$(awk -v a="$cmp_size" -v b="$best_size" 'BEGIN{printf "%.3f", a/b}')" \
      "$method" "$per_byte"
    if [ "$cmp_size" -gt "$best_size" ]; then
      problems+=("$name: .CMP $cmp_size bytes > $best $best_size, its smallest fast peer")
    fi
    t_orig=$((t_orig + orig)) t_cmp=$((t_cmp + cmp_size)) t_ins=$((t_ins + ins)) t_best=$((t_best + best_size))
    for p in $ALL_FILES; do t_peer[$p]=$((t_peer[$p] + size[$p])); done
    i=$((i + 1))
    unset size
  done
}

# summary_row NAME: the totals of the table just made, a line of the summary.
summary_row() {
  local p
  printf '%-14s %8d %8d' "$1" "$t_orig" "$t_cmp"
  for p in $ALL_FILES; do printf ' %8d' "${t_peer[$p]}"; done
  printf ' %8d %8d\n' "$t_best" $((t_ins / t_orig))
}

# The commit measured; the figures and pages --readme rewrites do not count
# as a change to it.
recorded=$src/bench/recorded-figures.md
revision=$(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo 'a tree without git')
if ! git -C "$src" diff --quiet HEAD -- . ':(exclude)bench/recorded-figures.md' ':(exclude)docs/install-time.md' \
     ':(exclude)docs/compression.md' ':(exclude)README.md' 2>/dev/null; then
  revision="$revision with changes"
fi
{
echo "bench/bench.sh on $revision"
{
  echo "bench/bench.sh on $revision: bytes of every file together"
  printf '%-14s %8s %8s' set original .CMP
  for p in $ALL_FILES; do printf ' %8s' "$p"; done
  printf ' %8s %8s\n' fast ins/byte
} >"$tmp/summary"
pairs=()
names=$(python3 "$src/disk/package_list.py" names "$src/package") || exit 1
for name in $(printf '%s\n' $names | LC_ALL=C sort); do
  pairs+=("$src/package/$name:$build/dist/disk/${name%.*}.CMP")
done
header "package (install disk)"
table "${pairs[@]}"
printf 'package: %d bytes in %d of .CMP; %d instructions to expand all (%d per byte)\n' \
  "$t_orig" "$t_cmp" "$t_ins" $((t_ins / t_orig))
summary_row package >>"$tmp/summary"

pairs=()
for f in "$build"/corpus/files/*; do
  base=$(basename "$f")
  pairs+=("$f:$build/corpus/cmp/${base%.*}.CMP")
done
header "second corpus"
table "${pairs[@]}"
printf 'corpus: %d bytes in %d of .CMP; %d instructions to expand all (%d per byte)\n' \
  "$t_orig" "$t_cmp" "$t_ins" $((t_ins / t_orig))
summary_row 'second corpus' >>"$tmp/summary"
{
  echo "(gzip -9, bzip2 -9, xz -9e, zstd --ultra -22; fast: the sum of each file's smallest of gzip,"
  echo " zstd and, for a sound, flac -8: the size goal; ins/byte: EXPLODE's decoder, callgrind;"
  echo " each file, flac and wavpack: docs/compression.md)"
  echo
} >>"$tmp/summary"
echo "(fast: the smallest of gzip, zstd and flac, the size goal; ins/byte: instructions per output"
echo " byte of EXPLODE's decoder, callgrind)"

# Packing times of the same files, cmppack beside zstd and flac.
echo
echo "packing time (processor seconds of one run each, bench/pack_times.py)"
pack_files=()
for name in $(printf '%s\n' $names | LC_ALL=C sort); do pack_files+=("$src/package/$name"); done
echo "package:"
python3 "$here/pack_times.py" --totals "$cmppack" "${pack_files[@]}"
echo "second corpus:"
python3 "$here/pack_times.py" --totals "$cmppack" "$build"/corpus/files/*

if [ ${#problems[@]} = 0 ]; then
  echo "size goal (no .CMP larger than its smallest fast peer): met"
else
  echo "size goal (no .CMP larger than its smallest fast peer): NOT met:"
  printf '  %s\n' "${problems[@]}"
fi
# The pipe into tee runs this group in a subshell: its count of problems
# goes out through a file.
echo ${#problems[@]} >"$tmp/problems"
} | tee "$tmp/compression"

# record_block PAGE BEGIN END FILE: FILE's text, fenced, between the
# markers BEGIN and END of the recorded figures and of PAGE, which quotes it.
record_block() {
  python3 - "$1" "$2" "$3" "$4" "$recorded" <<'PY'
import sys
page, begin, end, table, recorded = sys.argv[1:6]
table = open(table).read().lstrip('\n')
for path in (recorded, page):
    text = open(path).read()
    start, stop = text.find(begin), text.find(end)
    if start < 0 or stop < start:
        sys.exit('bench: %s has no block between %s and %s' % (path, begin, end))
    open(path, 'w').write(text[:start] + begin + '\n```\n' + table + '```\n' + text[stop:])
PY
}

echo
if [ $readme = 1 ]; then
  python3 "$here/install_time.py" --measure-overhead "$build" | tee "$tmp/disk_time"
  record_block "$src/docs/install-time.md" '<!-- install-time: begin (bench/install_time.py --update-readme) -->' \
    '<!-- install-time: end -->' "$tmp/disk_time"
  # The second corpus installed from a disk of its own, by the same model
  # and EXPLODE's run as just measured.
  python3 "$here/install_time.py" --overhead-from "$recorded" \
    --files "$build/corpus/files" "$build/corpus/cmp" "$build" | tee "$tmp/corpus_time"
  record_block "$src/docs/install-time.md" '<!-- install-time corpus: begin (bench/bench.sh --readme BUILD_DIR) -->' \
    '<!-- install-time corpus: end -->' "$tmp/corpus_time"
  record_block "$src/docs/compression.md" '<!-- compression: begin (bench/bench.sh --readme BUILD_DIR) -->' \
    '<!-- compression: end -->' "$tmp/compression"
  # The README's few lines of both, the install by the overhead just measured.
  python3 "$here/install_time.py" --overhead-from "$recorded" --brief "$build" >>"$tmp/summary"
  record_block "$src/README.md" '<!-- figures: begin (bench/bench.sh --readme BUILD_DIR) -->' \
    '<!-- figures: end -->' "$tmp/summary"
  echo "(bench/recorded-figures.md and the pages that quote it: the tables written between their markers)"
else
  python3 "$here/install_time.py" "$build"
  echo
  python3 "$here/install_time.py" --files "$build/corpus/files" "$build/corpus/cmp" "$build"
fi
[ $check = 0 ] || [ "$(cat "$tmp/problems")" = 0 ]
