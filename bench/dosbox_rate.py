#!/usr/bin/python3
"""Counts what EXPLODE.EXE executes on one .CMP in DOSBox, to check the
callgrind count of count_decode.sh: DOSBox at `cycles=fixed N` executes N
instructions per millisecond of its own clock (its normal core takes one
cycle per instruction, an iteration of a REP string instruction included),
and that clock stands still while DOSBox does a DOS call's or its shell's
work on the host. TICKS.EXE (tests/dos/ticks.cpp) reads the clock to the
timer's 1,193,182 clocks a second, before and after EXPLODE; less what two
readings with nothing between them take, that is EXPLODE's whole run, its
start-up, its DOS calls' own instructions and the decoder. The host's speed
does not enter: the same run gives the same count to a few instructions.

usage: bench/dosbox_rate.py EXPLODE.EXE FILE.CMP [CYCLES [RUNS]]
  (defaults 1000 and 1; TICKS.EXE is taken from beside EXPLODE.EXE, or
  from build/dos/ of this checkout)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'scripts', 'dosbox'))
import dosbox_harness as dh  # noqa: E402

TIMER_CLOCKS_PER_S = 1193182


def ticks_exe(explode):
    for path in (os.path.join(os.path.dirname(os.path.abspath(explode)), 'TICKS.EXE'),
                 os.path.join(HERE, '..', 'build', 'dos', 'TICKS.EXE')):
        if os.path.isfile(path):
            return path
    raise SystemExit('dosbox_rate: no TICKS.EXE beside %s or in build/dos/' % explode)


def count(files, commands, cycles=1000, ticks=None):
    """The instructions DOSBox at cycles=fixed CYCLES executes for each of
    COMMANDS (batch lines run from C:, each followed by a reading), with
    FILES ({DOS name: host path}) on C:. Returns the counts and the run.

    A DOS call that makes DOSBox idle (keyboard status, 0Bh) ends its
    millisecond there, so each such call may add up to CYCLES: keep CYCLES
    low (1000: at most 1000 a call) where that matters. Between two
    readings go plain lines only: a batch CALL or an input redirection
    makes the shell idle too."""
    reading = 'C:\\TICKS.EXE > C:\\T%d.TXT'
    lines = ['C:\\TICKS.EXE /2 > C:\\T0.TXT', reading % 1, reading % 2]
    for i, command in enumerate(commands):
        lines.append(command)
        lines.append(reading % (3 + i))
    drive = dict(files)
    drive['TICKS.EXE'] = ticks or os.path.join(HERE, '..', 'build', 'dos', 'TICKS.EXE')
    r = dh.run_dos(drives={'C': drive}, script=lines, cycles='fixed %d' % cycles, timeout=600)
    clocks = []
    for i in range(3 + len(commands)):
        ticks_now, since = r.read('C:\\T%d.TXT' % i).split()
        clocks.append(int(ticks_now) * 65536 + int(since))
    # What TICKS itself takes from its reading to the next one's.
    reading_alone = clocks[2] - clocks[1]
    per_clock = cycles * 1000 / TIMER_CLOCKS_PER_S
    return [round((clocks[3 + i] - clocks[2 + i] - reading_alone) * per_clock)
            for i in range(len(commands))], r


def instructions(explode, cmp_file, cycles=1000, runs=1, ticks=None):
    """EXPLODE's instructions for each of RUNS expansions of CMP_FILE."""
    commands = ['C:\\EXPLODE.EXE C:\\IN.CMP C:\\OUT%d.BIN > C:\\E%d.TXT' % (i, i)
                for i in range(runs)]
    counts, r = count({'EXPLODE.EXE': explode, 'IN.CMP': cmp_file}, commands, cycles,
                      ticks or ticks_exe(explode))
    # EXPLODE's result is its line of output (a status would need a CALL).
    for i in range(runs):
        said = r.read('C:\\E%d.TXT' % i)
        if not said.startswith(b'Expanded '):
            raise SystemExit('EXPLODE failed: %r%s' % (said, r.describe()))
    return counts


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    explode, cmp_file = sys.argv[1], sys.argv[2]
    cycles = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    counts = instructions(explode, cmp_file, cycles, runs)
    print('%s: %s instructions at cycles=fixed %d'
          % (os.path.basename(cmp_file), ', '.join('%d' % c for c in counts), cycles))


if __name__ == '__main__':
    main()
