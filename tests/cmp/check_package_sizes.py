#!/usr/bin/python3
"""Fails when a package file's .CMP on the install disk (header included) is
larger than what gzip -9, zstd -22 or, for a sound, flac -8 makes of the
same file (peers.py), so that a codec change that packs the package worse
is caught. The other peers' sizes are printed beside them.

    check_package_sizes.py DISK_DIR PACKAGE_DIR FILE...

KNOWN_GAPS lists the pairs where the .CMP was larger when the check was
written; they are printed, not asserted either way, and one that has closed
is pointed out."""

import os
import sys

import peers

# The peers a .CMP must not be larger than.
BOUNDS = {'gzip', 'zstd', 'flac'}

# (file, peer) where the .CMP does not yet reach the peer. The audio method
# chooses the stream of least modelled install time (bytes read plus
# decoding on a 386); for these two that stream is larger than flac's
# (docs/cmp-format.md gives the numbers and what closing the gap costs).
KNOWN_GAPS = {('NOW_WHAT.WAV', 'flac'), ('HEY_YOU.WAV', 'flac')}


def main():
    disk, package, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not files:
        raise SystemExit('no package files given')
    failed = []
    seen_gaps = set()
    print('%-13s %8s  %s' % ('file', '.CMP', '  '.join('%8s' % p for p in peers.PEERS)))
    for name in files:
        cmp_size = os.path.getsize(os.path.join(disk, os.path.splitext(name)[0] + '.CMP'))
        sizes = peers.sizes(os.path.join(package, name))
        print('%-13s %8d  %s' % (name, cmp_size,
                                 '  '.join('%8s' % sizes.get(p, '-') for p in peers.PEERS)))
        for peer, size in sorted(sizes.items()):
            if peer in BOUNDS and cmp_size > size:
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
