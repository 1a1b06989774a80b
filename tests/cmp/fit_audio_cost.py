#!/usr/bin/python3
"""Fits the audio encoder's cost model: packs the sounds given in several
ways (tests/cmp/audio_terms), counts the instructions EXPLODE's decoder
spends on each file (bench/count_decode.sh: callgrind over cmpcount32),
and solves for the instructions per unit of each kind of work by least
squares. Prints the constants, then per file the count, the estimate with
the constants in cmp/encode_audio.cpp and with the fitted ones, and the
largest errors.

    tests/cmp/fit_audio_cost.py BUILD FILE.WAV...
"""

import os
import subprocess
import sys
import tempfile

# Kinds of work that come together in every stream (a channel with each
# block, a partition with each chunk) share one constant: apart they cannot
# be told from one another.
SHARED = {'channel': 'block', 'chunk': 'partition'}
# Every residual is Rice, raw or zero: a zero residual's work is counted in
# the frame's, the other two as what they take on top of it.
NONE = {'zero'}
# Set from the profile, not fitted: too few streams differ in them alone
# (a block header's fields, read by bit_reader::bits, callgrind's
# per-instruction counts on BELLS.WAV).
PINNED = {'block': 150.0}

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def solve(rows, counts):
    """Least squares by the normal equations; unknowns no row uses stay 0."""
    n = len(rows[0])
    used = [j for j in range(n) if any(r[j] for r in rows)]
    a = [[sum(r[i] * r[j] for r in rows) for j in used] for i in used]
    b = [sum(r[i] * c for r, c in zip(rows, counts)) for i in used]
    m = len(used)
    for col in range(m):
        piv = max(range(col, m), key=lambda r: abs(a[r][col]))
        a[col], a[piv] = a[piv], a[col]
        b[col], b[piv] = b[piv], b[col]
        for r in range(m):
            if r != col and a[col][col]:
                f = a[r][col] / a[col][col]
                a[r] = [x - f * y for x, y in zip(a[r], a[col])]
                b[r] -= f * b[col]
    x = [0.0] * n
    for k, j in enumerate(used):
        x[j] = b[k] / a[k][k] if a[k][k] else 0.0
    return x


def main():
    build, sounds = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as tmp:
        lines = subprocess.run([os.path.join(build, 'tests/cmp/audio_terms'), tmp] + sounds,
                               check=True, stdout=subprocess.PIPE, text=True).stdout.splitlines()
        names = lines[0].split()[1:]
        files, rows = [], []
        for line in lines[1:]:
            f = line.split()
            files.append(f[0])
            rows.append([float(v) for v in f[1:]])
        env = dict(os.environ, CMPCOUNT32=os.path.join(build, 'tools/cmpcount32'))
        out = subprocess.run([os.path.join(ROOT, 'bench/count_decode.sh')] + files, check=True,
                             stdout=subprocess.PIPE, text=True, env=env).stdout.splitlines()
        counts = [float(l.split()[2]) for l in out[1:-1]]
    keep = [n for n in names if n not in SHARED and n not in NONE]
    merged = [[sum(r[names.index(m)] for m in names if m == n or SHARED.get(m) == n) for n in keep] for r in rows]
    free = [n for n in keep if n not in PINNED]
    rest = [c - sum(PINNED[n] * r[keep.index(n)] for n in PINNED) for r, c in zip(merged, counts)]
    # Relative errors count: each file's row and count over its count.
    weighted = [[r[keep.index(n)] / c for n in free] for r, c in zip(merged, counts)]
    y = dict(zip(free, solve(weighted, [v / c for v, c in zip(rest, counts)])))
    y.update(PINNED)
    x = [0.0 if n in NONE else y[SHARED.get(n, n)] for n in names]
    print('constants: ' + ', '.join('%s %.1f' % (n, v) for n, v in zip(names, x)))
    worst = 0
    for f, r, c in zip(files, rows, counts):
        est = sum(a * b for a, b in zip(r, x))
        err = (est - c) / c
        worst = max(worst, abs(err))
        print('%-28s %11d %11d %+6.2f%%' % (os.path.basename(f), c, est, 100 * err))
    print('largest error of the fit: %.2f%%' % (100 * worst))


if __name__ == '__main__':
    main()
