#!/usr/bin/python3
"""Fits the general method's cost model: packs each file with the general
method (build/tools/lz_work, which prints what the decoder will do with
the stream), counts the decoder's instructions on it (bench/count_decode.sh,
callgrind on cmpcount32) and solves the least squares of the relative
errors for instructions = setup + per block + per table entry + per code
length read + per literal + per match + per copied byte + per input byte
(the cost of an entry given, below).
Prints the coefficients, then per file the count, the encoder's present
estimate and the fit's, with their errors.

    bench/lz_fit.py BUILD_DIR FILE..."""

import os
import subprocess
import sys
import tempfile

# Taken as given, not fitted: a table entry costs 5 instructions (the same
# stream with its main code limited to 8, 10 and 12 bits: 5.1 and 5.07 per
# entry more), which the fit cannot tell apart from the code lengths and
# blocks that come with the entries.
FIXED = {'blocks': 0, 'entries': 5, 'lengths': 30}
FEATURES = ['blocks', 'entries', 'lengths', 'literals', 'matches', 'copied', 'input']


def solve(a, b):
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        if abs(m[c][c]) < 1e-12:
            continue
        for r in range(n):
            if r != c:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] if abs(m[i][i]) > 1e-12 else 0.0 for i in range(n)]


def main():
    build, files = sys.argv[1], sys.argv[2:]
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        out = subprocess.run([os.path.join(build, 'tools', 'lz_work'), tmp] + files, check=True,
                             capture_output=True, text=True).stdout.split('\n')
        rows = [line.split() for line in out[1:] if line]
        cmps = [os.path.join(tmp, r[0] + '.CMP') for r in rows]
        counted = subprocess.run([os.path.join(here, 'count_decode.sh')] + cmps, check=True, capture_output=True,
                                 text=True, env=dict(os.environ, CMPCOUNT32=os.path.join(build, 'tools/cmpcount32')))
    counts = {line.split()[0]: int(line.split()[2]) for line in counted.stdout.split('\n')[1:-1] if line
              and line.split()[0] != 'total'}
    xs, ys, names, estimates = [], [], [], []
    for r in rows:
        xs.append([1.0] + [float(v) for v in r[1:1 + len(FEATURES)]])
        ys.append(float(counts[r[0] + '.CMP']))
        names.append(r[0])
        estimates.append(int(r[-1]))
    free = [0] + [1 + i for i, f in enumerate(FEATURES) if f not in FIXED]
    given = {1 + FEATURES.index(f): v for f, v in FIXED.items()}
    rest = [y - sum(v * x[i] for i, v in given.items()) for x, y in zip(xs, ys)]
    a = [[sum(x[i] * x[j] / y / y for x, y in zip(xs, ys)) for j in free] for i in free]
    b = [sum(x[i] * r / y / y for x, y, r in zip(xs, ys, rest)) for i in free]
    c = [0.0] * len(xs[0])
    for i, v in zip(free, solve(a, b)):
        c[i] = v
    for i, v in given.items():
        c[i] = v
    print('fit: setup %.0f, ' % c[0] + ', '.join('%s %.2f' % (f, v) for f, v in zip(FEATURES, c[1:])))
    print('%-14s %10s %10s %7s %10s %7s' % ('file', 'counted', 'estimate', 'error', 'fit', 'error'))
    worst = 0
    for name, x, y, e in zip(names, xs, ys, estimates):
        f = sum(ci * xi for ci, xi in zip(c, x))
        worst = max(worst, abs(e - y) / y)
        print('%-14s %10d %10d %6.1f%% %10d %6.1f%%' % (name, y, e, 100 * (e - y) / y, f, 100 * (f - y) / y))
    print('largest error of the present estimate: %.1f%%' % (100 * worst))


if __name__ == '__main__':
    main()
