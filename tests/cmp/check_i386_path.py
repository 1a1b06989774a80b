#!/usr/bin/env python3
"""The decoder as EXPLODE runs it, against the host's. Where the decoder
has code for the 386 alone (string moves, the Rice reader's loop), the
host tests and the fuzzers run its C++ twin; cmpcount32 is the decoder
built with EXPLODE's own flags for 32-bit, so it runs the 386's code. Every
known-answer file, every .CMP of the install disk and deterministic damage
to each (bytes changed, bytes cut off) must get the same verdict from both
(expanded with the right length and check, or refused), and cmpcount32 must
end through its exit call, never on a fault.

    check_i386_path.py CMPCOUNT32 CMPPACK FILE.CMP|DIR...   (a DIR: its .CMP files)
"""

import glob
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'disk'))
import cmp_tool  # noqa: E402

MUTATIONS = 24      # per file
HEADER = None       # damage after it (cmppack facts): a damaged header is refused before any method runs
EXIT_CANNOT_OPEN, EXIT_NO_WINDOW = 100, 101


def verdicts(counter, packer, path):
    c = subprocess.run([counter, path], capture_output=True, timeout=60)
    h = subprocess.run([packer, 'test', path], capture_output=True, timeout=60)
    return c.returncode, h.returncode


def damaged(data, rng):
    """A copy of data with one kind of damage the decoder must survive."""
    d = bytearray(data)
    kind = rng.randrange(3)
    if kind == 0 or len(d) <= HEADER + 1:
        at = rng.randrange(HEADER, max(HEADER + 1, len(d)))
        if at < len(d):
            d[at] ^= 1 << rng.randrange(8)
    elif kind == 1:
        for _ in range(rng.randrange(1, 9)):
            d[rng.randrange(HEADER, len(d))] = rng.randrange(256)
    else:
        del d[rng.randrange(HEADER, len(d)):]
    return bytes(d)


def main(argv):
    global HEADER
    counter, packer = argv[1], argv[2]
    HEADER = cmp_tool.facts(packer)['header_bytes']
    files = []
    for arg in argv[3:]:
        files += sorted(glob.glob(os.path.join(arg, '*.[Cc][Mm][Pp]'))) if os.path.isdir(arg) else [arg]
    if not files:
        print('no .CMP files given')
        return 1
    rng = random.Random(15)
    faults = []
    runs = 0
    with tempfile.TemporaryDirectory() as tmp:
        for path in files:
            with open(path, 'rb') as f:
                data = f.read()
            c, h = verdicts(counter, packer, path)
            runs += 1
            if c in (EXIT_CANNOT_OPEN, EXIT_NO_WINDOW) or c < 0:
                faults.append('%s: cmpcount32 could not run it (status %d)' % (path, c))
                continue
            if c != 0 or h != 0:
                faults.append('%s: does not expand (cmpcount32 %d, cmppack %d)' % (path, c, h))
            for i in range(MUTATIONS):
                case = '%s/case.cmp' % tmp
                with open(case, 'wb') as f:
                    f.write(damaged(data, rng))
                c, h = verdicts(counter, packer, case)
                runs += 1
                if c < 0 or c >= EXIT_CANNOT_OPEN:
                    faults.append('%s, damage %d: cmpcount32 ended on signal or status %d' % (path, i, c))
                elif (c == 0) != (h == 0):
                    faults.append('%s, damage %d: cmpcount32 %s, the host %s' %
                                  (path, i, 'expands it' if c == 0 else 'refuses it (%d)' % c,
                                   'expands it' if h == 0 else 'refuses it'))
    for line in faults:
        print(line)
    print('%d runs, %d faults' % (runs, len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
