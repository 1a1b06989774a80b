#!/usr/bin/python3
"""Fails when a package file's .CMP on the install disk (header included) is
larger than the size goal: the smallest of what `gzip -9`, `zstd --ultra
-22` and, for a sound, flac make of the same file (peers.py gives zstd's
and flac's; xz, bzip2 and wavpack are printed, not checked), so that a
codec change that packs the package worse is caught.

    check_package_sizes.py DISK_DIR PACKAGE_DIR FILE...

KNOWN_GAPS lists the pairs where the .CMP was larger when the check was
written; they are printed, not asserted either way, and one that has closed
is pointed out."""

import os
import subprocess
import sys

import peers

GOAL_PEERS = ('gzip', 'zstd', 'flac')


def goal_sizes(path):
    sizes = peers.sizes(path)
    sizes['gzip'] = len(subprocess.run(['gzip', '-9', '-n', '-c', path], check=True, stdout=subprocess.PIPE).stdout)
    return sizes

# (file, peer) where the .CMP does not yet reach the peer: none since the
# audio method's linear prediction took BELLS.WAV below flac.
KNOWN_GAPS = set()


def main():
    disk, package, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not files:
        raise SystemExit('no package files given')
    failed = []
    seen_gaps = set()
    columns = peers.PEERS + ['gzip']
    print('%-13s %8s  %s' % ('file', '.CMP', '  '.join('%8s' % p for p in columns)))
    for name in files:
        cmp_size = os.path.getsize(os.path.join(disk, os.path.splitext(name)[0] + '.CMP'))
        sizes = goal_sizes(os.path.join(package, name))
        print('%-13s %8d  %s' % (name, cmp_size,
                                 '  '.join('%8s' % sizes.get(p, '-') for p in columns)))
        for peer, size in sorted(sizes.items()):
            if peer in GOAL_PEERS and cmp_size > size:
                if (name, peer) in KNOWN_GAPS:
                    seen_gaps.add((name, peer))
                    print('  known gap: %s is %d bytes over %s' % (name, cmp_size - size, peer))
                else:
                    failed.append('%s: .CMP %d bytes > %s %d' % (name, cmp_size, peer, size))
    for name, peer in sorted(KNOWN_GAPS):
        if name in files and (name, peer) not in seen_gaps:
            print('  known gap closed: %s is no larger than %s now; take it off KNOWN_GAPS' % (name, peer))
    for line in failed:
        print('FAIL ' + line)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
