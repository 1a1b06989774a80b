#!/usr/bin/python3
"""Fails when the install disk takes EXPLODE's decoder too long to expand:
a file of more than 10 KB over 150 instructions per output byte, or the
whole disk over 40 million. The count is bench/count_decode.sh's (callgrind
on the decoder built with EXPLODE's flags for 32-bit), so a change to a
decoder loop, to its flags or to a packer's choice of method that makes the
install slower on a 386 fails the default test run, not only the benchmark.

    check_package_cost.py COUNT_DECODE COUNTER DISK_DIR FILE..."""

import os
import subprocess
import sys

MAX_PER_BYTE = 150
PER_BYTE_FROM = 10 * 1024
MAX_TOTAL = 40 * 1000 * 1000


def main():
    count_decode, counter, disk, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    if not files:
        raise SystemExit('no package files given')
    cmps = [os.path.join(disk, os.path.splitext(name)[0] + '.CMP') for name in files]
    out = subprocess.run([count_decode] + cmps, env=dict(os.environ, CMPCOUNT32=counter),
                         check=True, capture_output=True, text=True).stdout
    print(out, end='')
    rows = [line.split() for line in out.splitlines()[1:]]
    if len(rows) != len(cmps) + 1 or rows[-1][0] != 'total':
        raise SystemExit('count_decode.sh printed no row per file and a total')
    failed = []
    for name, row in zip(files, rows):
        size, instructions = int(row[1]), int(row[2])
        if size > PER_BYTE_FROM and instructions > MAX_PER_BYTE * size:
            failed.append('%s: %d instructions for %d bytes, over %d a byte'
                          % (name, instructions, size, MAX_PER_BYTE))
    total = int(rows[-1][2])
    if total > MAX_TOTAL:
        failed.append('the disk: %d instructions, over %d' % (total, MAX_TOTAL))
    for line in failed:
        print('FAIL ' + line)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
