#!/bin/sh
# Makes the general method's known-answer files (tests/cmp/known/) and its
# seeds of the decoder fuzz target again, with the build's make_lz_known;
# prints the rows of cmp_lz_test.cpp's known-answer table.
#   tests/cmp/make_lz_known.sh [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target make_lz_known >/dev/null
known=$root/tests/cmp/known
seeds=$root/tests/fuzz/corpus/fuzz_cmp_decode
mkdir -p "$known"
"$build/tests/cmp/make_lz_known" "$root/package" "$known"
cp "$known/lz_packed_text.cmp" "$seeds/general_text.cmp"
cp "$known/lz_packed_help.cmp" "$seeds/general_help.cmp"
cp "$known/lz_two_blocks.cmp" "$seeds/general_blocks.cmp"
cp "$known/lz_repeats.cmp" "$seeds/general_repeats.cmp"
# The text's seed with a length field of 0xFFFFFF: the decoder must stop
# at the end of its input, not at the length.
python3 - "$seeds/general_text.cmp" "$seeds/huge_length.cmp" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[3:6] = (0xFFFFFF).to_bytes(3, 'little')  # the 3-byte length at offset 3
open(sys.argv[2], 'wb').write(data)
PY
