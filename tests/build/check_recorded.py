#!/usr/bin/python3
"""The figures the pages give, checked against where they come from:

  * each block of bench/recorded-figures.md (what the checks compare
    against) stands the same in the page that quotes it;
  * the format's facts and the reference PCs as cmppack gives them
    (cmppack facts) are what docs/cmp-format.md, docs/install-time.md's
    table of the PCs and the recorded install-time block say.

    check_recorded.py SOURCE_DIR CMPPACK    nothing and status 0, or one
                                            line a fault and status 1
"""

import os
import re
import subprocess
import sys

RECORDED = os.path.join('bench', 'recorded-figures.md')
# "Quoted by [docs/X.md](../docs/X.md):", then the block it quotes.
QUOTED = re.compile(r'Quoted by \[([^\]]+)\]\([^)]*\):\s*'
                    r'(<!-- ([^:]+): begin[^>]*-->.*?<!-- \3: end -->)', re.S)


def facts(cmppack):
    out = subprocess.run([cmppack, 'facts'], check=True, capture_output=True, text=True).stdout
    found = {'pcs': []}
    for line in out.splitlines():
        words = line.split()
        if words[0] == 'pc':
            found['pcs'].append(words[1:])
        else:
            found[words[0]] = words[1]
    return found


def grouped(number):
    """1234567 as the pages write it: 1,234,567."""
    return '{:,}'.format(int(number))


def read(root, path):
    with open(os.path.join(root, path)) as f:
        return f.read()


def faults(root, cmppack):
    recorded = read(root, RECORDED)
    blocks = QUOTED.findall(recorded)
    if not blocks:
        yield '%s: no block quoted by a page' % RECORDED
    for page, block, name in blocks:
        if not os.path.isfile(os.path.join(root, page)):
            yield '%s: the page that quotes the %s block is not there' % (page, name)
        elif block not in read(root, page):
            yield '%s: the %s block differs from %s\'s' % (page, name, RECORDED)

    f = facts(cmppack)
    fmt = read(root, os.path.join('docs', 'cmp-format.md'))
    for said in ['(version %s)' % f['format_version'],
                 'an %s-byte header' % f['header_bytes'],
                 '## Header (%s bytes)' % f['header_bytes'],
                 "the header's first %s bytes" % f['checked_header_bytes'],
                 '| %s | 3 | length |' % f['length_at'],
                 'at most %s' % grouped(f['max_length'])]:
        if said not in fmt:
            yield 'docs/cmp-format.md does not say "%s" (cmppack facts)' % said

    model = read(root, os.path.join('docs', 'install-time.md'))
    pcs = f['pcs']
    rows = [('floppy, bytes a second as DOS reads them', [grouped(f['floppy_bytes_per_s'])] * len(pcs)),
            ('instructions a second', [grouped(p[1]) for p in pcs]),
            ('hard disk, bytes a second written (1 KB = 1,000 bytes)', [grouped(p[2]) for p in pcs]),
            ('directory work per file (create, close, rename), seconds',
             ['%g' % float(p[3]) for p in pcs])]
    header = '| figure | %s |' % ' | '.join(p[0] for p in pcs)
    if header not in model:
        yield 'docs/install-time.md has no table "%s" (cmppack facts)' % header
    for label, cells in rows:
        row = '| %s | %s |' % (label, ' | '.join(cells))
        if row not in model:
            yield 'docs/install-time.md has no row "%s" (cmppack facts)' % row

    # The recorded install-time block's PCs: the model that wrote it ran on
    # the PCs of now.
    for p in pcs:
        line = re.compile(r'^%s\s+%s\s+%s\s+%.2f$' % (re.escape(p[0]), p[1], p[2], float(p[3])), re.M)
        if not line.search(recorded):
            yield '%s: the install-time block was modelled on another %s than cmppack facts gives' \
                % (RECORDED, p[0])
    if 'floppy %s bytes/s' % f['floppy_bytes_per_s'] not in recorded:
        yield '%s: the install-time block was modelled on another floppy than cmppack facts gives' \
            % RECORDED


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    found = list(faults(argv[0], argv[1]))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
