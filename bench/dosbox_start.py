#!/usr/bin/python3
"""What a DOS program's start costs in DOSBox, to check the stub's count of
a packed program (tests/build/test_packed.py counts it in an emulator): at
`cycles=fixed N` DOSBox executes N instructions per millisecond of its
clock, so the time of RUNS runs of the program with no arguments (EXPLODE
then only says how to use it), less that of one run, times N, is the
instruction count of RUNS-1 starts, each with its DOS load and exit.
Run it on the packed program and on the program as linked
(build/dos/EXPLODE.unpacked.exe): the difference is the stub.

usage: bench/dosbox_start.py PROGRAM.EXE [CYCLES [RUNS]]   (defaults 1000, 41)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..',
                                'scripts', 'dosbox'))
import dosbox_harness as dh  # noqa: E402


def seconds(program, cycles, runs):
    with open(program, 'rb') as f:
        exe = f.read()
    lines = [dh.run_line('C:\\P.EXE', 'R%d' % i) for i in range(runs)]
    r = dh.run_dos(drives={'C': {'P.EXE': exe}}, script=lines, cycles='fixed %d' % cycles, timeout=600)
    return r.seconds


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    cycles = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 41
    once = seconds(sys.argv[1], cycles, 1)
    many = seconds(sys.argv[1], cycles, runs)
    per_run = (many - once) / (runs - 1)
    print('%s: %.4f s a start at cycles=fixed %d: %d instructions'
          % (os.path.basename(sys.argv[1]), per_run, cycles, per_run * cycles * 1000))


if __name__ == '__main__':
    main()
