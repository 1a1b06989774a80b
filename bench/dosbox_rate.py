#!/usr/bin/python3
"""Counts what EXPLODE.EXE costs on one .CMP in DOSBox, to check the
callgrind count of count_decode.sh: DOSBox at `cycles=fixed N` executes N
instructions per millisecond of its clock (its normal core takes one cycle
per instruction), so EXPLODE's time times N is its instruction count. The
time is the difference between a run that expands the file REPEAT+1 times
and one that expands it once, so DOSBox's own start-up and exit drop out;
EXPLODE's start-up, its DOS calls and the decoder stay in.

usage: bench/dosbox_rate.py EXPLODE.EXE FILE.CMP [CYCLES [REPEAT]]
  (defaults 10000 and 2; give a file that takes some seconds at that rate,
  as the host's clock and DOSBox's start-up vary by some milliseconds)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..',
                                'tests', 'dosbox'))
import dosbox_harness as dh  # noqa: E402


def expand_seconds(explode, cmp_file, cycles, times):
    lines = []
    for i in range(times):
        lines.append(dh.run_line('C:\\EXPLODE.EXE C:\\IN.CMP C:\\OUT%d.BIN' % i, 'E%d' % i))
    r = dh.run_dos(drives={'C': {'EXPLODE.EXE': explode, 'IN.CMP': cmp_file}},
                   script=lines, cycles='fixed %d' % cycles, timeout=600)
    for i in range(times):
        if r.status('E%d' % i) != 0:
            raise SystemExit('EXPLODE failed: %r%s' % (r.stdout('E%d' % i), r.describe()))
    return r.seconds


def seconds_per_expansion(explode, cmp_file, cycles, repeat):
    once = expand_seconds(explode, cmp_file, cycles, 1)
    more = expand_seconds(explode, cmp_file, cycles, repeat + 1)
    return (more - once) / repeat


def instructions(explode, cmp_file, cycles, repeat):
    """EXPLODE's instructions for one expansion of CMP_FILE."""
    return round(seconds_per_expansion(explode, cmp_file, cycles, repeat) * cycles * 1000)


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    explode, cmp_file = sys.argv[1], sys.argv[2]
    cycles = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    repeat = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    seconds = seconds_per_expansion(explode, cmp_file, cycles, repeat)
    print('%s: %.3f s per expansion at cycles=fixed %d: %d instructions'
          % (os.path.basename(cmp_file), seconds, cycles, seconds * cycles * 1000))


if __name__ == '__main__':
    main()
