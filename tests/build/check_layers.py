#!/usr/bin/python3
"""The tree's layers, checked: a C++ file includes only from its own layer or
below, and no folder's private header from outside it (cmp/decode_stream.h
behind cmp/decode.h), and nothing outside tests/ reaches into tests/ (an
#include, a Python module path, a script's or a CMake file's path). The
layers, bottom up:

    dos/                                        the DOS services
    cmp/                                        the .CMP format
    explode/ installer/ probe/ install/         the DOS programs
    tools/ bench/ scripts/ disk/ package/       what builds, measures and ships
    tests/                                      a leaf: nothing depends on it

    check_layers.py SOURCE_DIR      nothing and status 0, or one line a
                                    fault and status 1
"""

import io
import os
import re
import sys
import tokenize

LAYERS = [('dos',), ('cmp',), ('explode', 'installer', 'probe', 'install'),
          ('tools', 'bench', 'scripts', 'disk', 'package'), ('tests',)]
LEVEL = dict((folder, level) for level, folders in enumerate(LAYERS) for folder in folders)
TESTS = LEVEL['tests']

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.M)
# cmp/'s headers that are its own: the decoder's machinery behind
# cmp/decode.h, which publishes the size of its state.
PRIVATE = {'cmp': ('decode_stream.h',)}
PRIVATE_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]+)"', re.M)
# A path into tests/, in the source or in the build (a program the tests
# build is theirs too): the folder's name as a part of a path.
INTO_TESTS = re.compile(r'(^|[/\s"\'=$}])tests(/|\Z)')
SOURCE_SUFFIXES = ('.cpp', '.h', '.S', '.inc', '.in')
SCRIPT_SUFFIXES = ('.sh', '.cmake')


def python_strings(text):
    """The string literals of a Python file that are code, not docstrings
    (a string that stands as a statement of its own), with their lines."""
    before = tokenize.NEWLINE
    for token in tokenize.generate_tokens(io.StringIO(text).readline):
        if token.type == tokenize.STRING and before not in (tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT,
                                                             tokenize.NL, tokenize.ENCODING):
            yield token.start[0], token.string
        if token.type not in (tokenize.COMMENT, tokenize.NL):
            before = token.type


def code_lines(path, text):
    """The lines of a script or CMake file with their comments left out."""
    for number, line in enumerate(text.splitlines(), 1):
        code = line.split('#', 1)[0] if not path.endswith('.sh') else re.sub(r'(^|\s)#.*', '', line)
        yield number, code


def faults(root):
    for top in sorted(LEVEL):
        level = LEVEL[top]
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                path = os.path.join(folder, name)
                shown = os.path.relpath(path, root)
                if name.endswith(SOURCE_SUFFIXES):
                    with open(path, encoding='latin-1') as f:
                        text = f.read()
                    for included in INCLUDE.findall(text):
                        if included in LEVEL and LEVEL[included] > level:
                            yield '%s includes from %s/, a layer above %s/' % (shown, included, top)
                    for folder_name, header in PRIVATE_INCLUDE.findall(text):
                        if folder_name != top and header in PRIVATE.get(folder_name, ()):
                            yield '%s includes %s/%s, which is %s/\'s own' % (shown, folder_name, header, folder_name)
                if level == TESTS:
                    continue
                if name.endswith('.py'):
                    with open(path, encoding='latin-1') as f:
                        pieces = [(n, t.strip('\'"')) for n, t in python_strings(f.read())]
                elif name.endswith(SCRIPT_SUFFIXES) or name == 'CMakeLists.txt':
                    with open(path, encoding='latin-1') as f:
                        pieces = list(code_lines(path, f.read()))
                else:
                    continue
                for number, piece in pieces:
                    if INTO_TESTS.search(piece):
                        yield '%s:%d reaches into tests/: %s' % (shown, number, piece.strip())


def main(argv):
    if len(argv) != 2:
        print(__doc__.split('\n\n')[2], file=sys.stderr)
        return 2
    found = list(faults(argv[1]))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
