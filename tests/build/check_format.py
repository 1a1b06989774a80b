#!/usr/bin/python3
"""The tree follows its .clang-format: every C++ source and header of the
tree's folders comes out of clang-format as it stands. The generated rows of
the known-answer tables (.inc) are left as their generator writes them.

    check_format.py SOURCE_DIR CLANG_FORMAT   nothing and status 0, or one
                                              line a file and status 1
"""

import os
import subprocess
import sys

FOLDERS = ('dos', 'cmp', 'explode', 'installer', 'probe', 'install', 'tools', 'bench', 'scripts', 'disk',
           'package', 'tests')
SUFFIXES = ('.cpp', '.h')


def sources(root):
    for folder in FOLDERS:
        for top, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.join(top, name)


def unformatted(root, clang_format):
    for path in sources(root):
        with open(path, 'rb') as f:
            text = f.read()
        # --style=file finds the .clang-format above the file, the tree's own.
        out = subprocess.run([clang_format, '--style=file', path], check=True, capture_output=True).stdout
        if out != text:
            yield os.path.relpath(path, root)


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    found = list(unformatted(argv[0], argv[1]))
    for path in found:
        print('%s: not as clang-format writes it (clang-format -i --style=file %s)' % (path, path))
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
