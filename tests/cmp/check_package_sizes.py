#!/usr/bin/python3
"""Fails when a package file's .CMP on the install disk (header included) is
larger than what another compressor makes of the same file (peers.py), so
that a codec change that packs the package worse is caught.

    check_package_sizes.py DISK_DIR PACKAGE_DIR FILE...

KNOWN_GAPS lists the pairs where the .CMP was larger when the check was
written; they are printed, not asserted either way, and one that has closed
is pointed out."""

import os
import sys

import peers

# (file, peer) where the .CMP does not yet reach the peer. The packer keeps
# the method of least modelled time on a 386 from a floppy, and the audio
# method (about 110 instructions per output byte) saves less reading than it
# costs in decoding against a stored copy (9.43 per byte) on two sounds:
# HEY_YOU.WAV stored 17,808 bytes 0.718 s, audio 5,663 bytes 0.888 s;
# BE_BACK.WAV stored 32,196 bytes 1.298 s, audio 6,485 bytes 1.458 s. Its
# choices of least time leave NOW_WHAT.WAV at 16,899 bytes (1.925 s).
KNOWN_GAPS = {(name, peer) for name in ('HEY_YOU.WAV', 'BE_BACK.WAV')
              for peer in ('xz', 'bzip2', 'zstd', 'flac', 'wavpack')} | {
    ('NOW_WHAT.WAV', 'flac'), ('NOW_WHAT.WAV', 'wavpack')}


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
            if cmp_size > size:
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
