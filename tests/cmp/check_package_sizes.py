#!/usr/bin/python3
"""Fails when a package file's .CMP on the install disk (header included) is
larger than the smallest of what the fast peers make of the same file
(peers.FAST: gzip -9, zstd --ultra -22 and, for a sound, flac -8 -e -p:
the output file as a user gets it), so that a codec change that packs the
package worse is caught. The slow peers (xz, bzip2, wavpack) are printed
beside them for comparison only.

    check_package_sizes.py DISK_DIR PACKAGE_DIR FILE...

KNOWN_GAPS lists the files whose .CMP was larger when the check was
written; they are printed, not asserted either way, and one that has closed
is pointed out."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'disk'))
import peers  # noqa: E402

# Files whose .CMP does not yet reach their smallest fast peer: none.
KNOWN_GAPS = set()


def main():
    disk, package, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not files:
        raise SystemExit('no package files given')
    failed = []
    seen_gaps = set()
    print('%-13s %8s  %s  %8s' % ('file', '.CMP', '  '.join('%8s' % p for p in peers.PEERS),
                                  'goal'))
    for name in files:
        cmp_size = os.path.getsize(os.path.join(disk, os.path.splitext(name)[0] + '.CMP'))
        sizes = peers.sizes(os.path.join(package, name))
        peer, bound = peers.smallest_fast(sizes)
        print('%-13s %8d  %s  %8d (%s)' % (name, cmp_size,
                                           '  '.join('%8s' % sizes.get(p, '-') for p in peers.PEERS),
                                           bound, peer))
        if cmp_size > bound:
            if name in KNOWN_GAPS:
                seen_gaps.add(name)
                print('  known gap: %s is %d bytes over %s' % (name, cmp_size - bound, peer))
            else:
                failed.append('%s: .CMP %d bytes > %s %d, the smallest fast peer'
                              % (name, cmp_size, peer, bound))
    for name in sorted(KNOWN_GAPS):
        if name in files and name not in seen_gaps:
            print('  known gap closed: %s reaches its smallest fast peer now; take it off KNOWN_GAPS'
                  % name)
    for line in failed:
        print('FAIL ' + line)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
