#!/usr/bin/python3
"""Fits the audio encoder's cost model: packs the sounds given in several
ways (tests/cmp/audio_terms), counts the instructions EXPLODE's decoder
spends on each file (bench/count_decode.sh: callgrind over cmpcount32),
and solves for the instructions per unit of each kind of work by least
squares. Prints the constants, then per file the count, the estimate with
the constants in cmp/encode_audio.cpp and with the fitted ones, and the
largest errors.

    tests/cmp/fit_audio_cost.py BUILD FILE.WAV...

Six small synthetic sounds made here go with the files given: three with
no samples (what a file costs apart from its samples) and three of kinds
the real ones lack (stereo 16-bit, noise, a chirp).
"""

import math
import os
import random
import re
import struct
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


def write_wav(path, channels, bits, rate, frames, wave, extra=b''):
    """A PCM WAV of frames made by wave(i, channel) in -1..1, extra after the data."""
    data = bytearray()
    for i in range(frames):
        for c in range(channels):
            v = wave(i, c)
            if bits == 8:
                data += struct.pack('<B', max(0, min(255, int(v * 120) + 128)))
            else:
                data += struct.pack('<h', max(-32768, min(32767, int(v * 30000))))
    size = channels * bits // 8
    fmt = struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * size, size, bits)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(data) + len(extra)) + b'WAVEfmt ' + fmt + b'data' +
                struct.pack('<I', len(data)) + bytes(data) + extra)


def synthetic(tmp):
    rng = random.Random(1)
    rows = [('EMPTY8', 1, 8, 11025, 0, None, b''),
            ('EMPTY16', 2, 16, 22050, 0, None, b'LIST' + bytes(200)),
            ('EMPTYS8', 2, 8, 8000, 0, None, bytes(1000)),
            ('TONE16S', 2, 16, 22050, 3000,
             lambda i, c: math.sin(i * 0.05 * (c + 1)) * 0.7 + rng.uniform(-0.01, 0.01), b''),
            ('NOISE8', 1, 8, 8000, 4000, lambda i, c: rng.uniform(-1, 1) * 0.8, b''),
            ('CHIRP16', 1, 16, 44100, 5000, lambda i, c: math.sin(i * i * 1e-5), b'')]
    paths = []
    for name, channels, bits, rate, frames, wave, extra in rows:
        path = os.path.join(tmp, name + '.WAV')
        write_wav(path, channels, bits, rate, frames, wave, extra)
        paths.append(path)
    return paths


def main():
    build, sounds = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as tmp:
        sounds = sounds + synthetic(tmp)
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
    now = current_constants()
    if len(now) != len(names):
        raise SystemExit('fit_audio_cost: cmp/encode_audio.cpp has %d constants, audio_terms %d kinds'
                         % (len(now), len(names)))
    print('%-28s %11s %11s %7s %11s %7s' % ('file', 'count', 'in use', 'error', 'fitted', 'error'))
    worst = worst_now = 0
    for f, r, c in zip(files, rows, counts):
        est = sum(a * b for a, b in zip(r, x))
        est_now = sum(a * b for a, b in zip(r, now))
        err, err_now = (est - c) / c, (est_now - c) / c
        worst, worst_now = max(worst, abs(err)), max(worst_now, abs(err_now))
        print('%-28s %11d %11d %+6.2f%% %11d %+6.2f%%' % (os.path.basename(f), c, est_now, 100 * err_now, est,
                                                        100 * err))
    print('largest error: %.2f%% with the constants in use, %.2f%% with the fitted ones'
          % (100 * worst_now, 100 * worst))


def current_constants():
    """The WORK table of cmp/encode_audio.cpp, in the order of audio_work."""
    with open(os.path.join(ROOT, 'cmp', 'encode_audio.cpp')) as f:
        text = f.read()
    body = re.search(r'const double WORK\[AUDIO_WORK_KINDS\] = \{(.*?)\};', text, re.S).group(1)
    body = re.sub(r'//[^\n]*', '', body)
    return [float(v) for v in re.findall(r'-?\d+(?:\.\d+)?', body)]


if __name__ == '__main__':
    main()
