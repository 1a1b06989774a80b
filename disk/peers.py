#!/usr/bin/python3
"""The sizes other compressors reach on a file, as a user gets them: the
length of the output file of each command line. Sounds (RIFF WAVE files)
also get the two lossless audio compressors. FAST names the peers whose
decoders are quick enough to stand beside EXPLODE's: the .CMP of a package
file is to be no larger than the smallest of them.

    peers.py FILE...   prints per file: the name, then name=size per peer

Needs gzip, xz-utils, bzip2, zstd, flac and wavpack (scripts/install-deps.sh)."""

import os
import subprocess
import sys
import tempfile

# name, command line (FILE: the input, OUT: the output file)
GENERAL = [
    ('gzip', ['gzip', '-9', '-c', 'FILE']),
    ('xz', ['xz', '-9e', '-c', 'FILE']),
    ('bzip2', ['bzip2', '-9', '-c', 'FILE']),
    ('zstd', ['zstd', '--ultra', '-22', '-q', '-c', 'FILE']),
]
# flac's defaults add an 8 KB padding block and a seek table: a user who
# wants the smallest file turns them off.
SOUND = [
    ('flac', ['flac', '-8', '-e', '-p', '--no-padding', '--no-seektable', '-s', '-f',
              '-o', 'OUT', 'FILE']),
    ('wavpack', ['wavpack', '-hhx6', '-q', '-y', 'FILE', '-o', 'OUT']),
]
PEERS = [name for name, _ in GENERAL + SOUND]
FAST = ['gzip', 'zstd', 'flac']


def is_sound(path):
    with open(path, 'rb') as f:
        head = f.read(12)
    return head[:4] == b'RIFF' and head[8:12] == b'WAVE'


def sizes(path, only=None):
    """{peer: bytes} for every peer that takes the file (of those named in
    only, if given)."""
    result = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, line in GENERAL + (SOUND if is_sound(path) else []):
            if only is not None and name not in only:
                continue
            # wavpack adds .wv to a name without it.
            out = os.path.join(tmp, 'out.' + {'wavpack': 'wv'}.get(name, name))
            args = [out if a == 'OUT' else path if a == 'FILE' else a for a in line]
            if 'OUT' in line:
                subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
                result[name] = os.path.getsize(out)
            else:
                result[name] = len(subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout)
    return result


def smallest_fast(sizes_of_file):
    """(peer, bytes) of the smallest fast peer in a sizes() result."""
    return min(((size, name) for name, size in sizes_of_file.items() if name in FAST))[::-1]


if __name__ == '__main__':
    for path in sys.argv[1:]:
        print(os.path.basename(path), ' '.join('%s=%d' % kv for kv in sizes(path).items()))
