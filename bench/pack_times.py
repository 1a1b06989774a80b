#!/usr/bin/python3
"""Packing times, one run each on one core (the processor time of the run,
user and system, as the machine's other work does not change it): cmppack
pack alone and with the
size goal as the build packs (-g, disk/size_goal.py), beside
zstd --ultra -22 and, for a sound, flac -8, over the same files. Prints a
row per file (seconds) and the totals with MB/s; a peer that is missing
or refuses a file shows as -; --totals prints the totals only.

    pack_times.py [--totals] CMPPACK FILE..."""

import os
import resource
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE_GOAL = os.path.join(HERE, '..', 'disk', 'size_goal.py')


def cpu_of_children():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def timed(argv):
    """Processor seconds of one run of argv, None if it fails or is missing."""
    start = cpu_of_children()
    try:
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except (OSError, subprocess.CalledProcessError):
        return None
    return cpu_of_children() - start


def main():
    args = sys.argv[1:]
    totals_only = bool(args) and args[0] == '--totals'
    if totals_only:
        args = args[1:]
    if len(args) < 2:
        sys.stderr.write(__doc__)
        return 2
    cmppack, files = args[0], args[1:]
    columns = ['cmppack', 'cmppack -g', 'zstd -22', 'flac -8']
    totals = {c: 0.0 for c in columns}
    sized = {c: 0 for c in columns}
    print('%-13s %9s' % ('file', 'bytes') + ''.join(' %10s' % c for c in columns))
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'out')
        for path in files:
            size = os.path.getsize(path)
            goal = subprocess.run([sys.executable, SIZE_GOAL, path], check=True, capture_output=True,
                                  text=True).stdout.strip()
            runs = {
                'cmppack': [cmppack, 'pack', path, out],
                'cmppack -g': [cmppack, 'pack', '-g', goal, path, out],
                'zstd -22': ['zstd', '-q', '-f', '--ultra', '-22', path, '-o', out],
            }
            if path.upper().endswith('.WAV'):
                runs['flac -8'] = ['flac', '-s', '-f', '-8', path, '-o', out]
            row = '%-13s %9d' % (os.path.basename(path), size)
            for c in columns:
                t = timed(runs[c]) if c in runs else None
                row += ' %10s' % ('-' if t is None else '%.3f' % t)
                if t is not None:
                    totals[c] += t
                    sized[c] += size
            if not totals_only:
                print(row)
    row = '%-13s %9d' % ('total s', sum(sized.values()) and max(sized.values()))
    rate = '%-13s %9s' % ('MB/s', '')
    for c in columns:
        row += ' %10.3f' % totals[c]
        rate += ' %10s' % ('%.2f' % (sized[c] / 1e6 / totals[c]) if totals[c] else '-')
    print(row)
    print(rate)
    return 0


if __name__ == '__main__':
    sys.exit(main())
