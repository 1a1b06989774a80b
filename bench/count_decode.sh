#!/bin/bash
# Counts the instructions EXPLODE spends expanding each .CMP file: callgrind
# runs cmpcount32 (the decoder compiled with EXPLODE's flags for 32-bit,
# with a freestanding driver that discards the output after the decoder has
# checked its length and check sums) and reports every instruction it executed,
# start-up and per-file set-up included. The four kinds of Linux system
# call the driver makes (open, read per decoder request, write, exit) count
# as the few user-mode instructions around their int 80h; the kernel's side
# is not counted, as DOSBox's DOS does not count cycles for DOS's side.
#
# usage: bench/count_decode.sh FILE.CMP...
#   CMPCOUNT32 names the counter (default: build/tools/cmpcount32 of this
#   checkout, which every build makes).
# Prints per file: bytes expanded, instructions, instructions per byte; then
# the total. Exits 1 if a file does not expand.
set -euo pipefail
[ $# -gt 0 ] || { sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }
counter=${CMPCOUNT32:-$(dirname "$0")/../build/tools/cmpcount32}
[ -x "$counter" ] || { echo "count_decode: no counter at $counter" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "count_decode: valgrind is not installed" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '%-24s %9s %13s %9s\n' file bytes instructions per-byte
t_bytes=0 t_ir=0
for f in "$@"; do
  status=0
  valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" "$counter" "$f" \
    >"$tmp/bytes" 2>"$tmp/log" || status=$?
  if [ $status != 0 ]; then
    echo "count_decode: $f does not expand (cmp_result $status)" >&2
    exit 1
  fi
  bytes=$(cat "$tmp/bytes")
  ir=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$tmp/cg.out")
  t_bytes=$((t_bytes + bytes)) t_ir=$((t_ir + ir))
  printf '%-24s %9d %13d %9d\n' "$(basename "$f")" "$bytes" "$ir" $((bytes ? ir / bytes : 0))
done
printf '%-24s %9d %13d %9d\n' total "$t_bytes" "$t_ir" $((t_bytes ? t_ir / t_bytes : 0))
