#!/usr/bin/env python3
"""Checks whether a DOS program copies its environment at start: with
"copies", its link must hold the start-up copy (dos/environment.cpp's
buffer and copy_environment); with "none" (add_dos_program
NO_ENVIRONMENT), it must hold nothing of dos/environment.cpp, since a
lookup linked into such a program would search a copy that start-up never
filled. usage: check_environment_copy.py PROGRAM.elf copies|none"""

import subprocess
import sys

COPY = ('env_copy', 'dos::copy_environment(')
READERS = ('dos::lookup_env(', 'dos::program_path(', 'dos::environment_strings(', 'dos::environment_length(')


def main():
    elf, expected = sys.argv[1], sys.argv[2]
    names = subprocess.check_output(['nm', '-C', elf], text=True)
    found = [n for n in COPY + READERS if n in names]
    if expected == 'copies':
        missing = [n for n in COPY if n not in names]
        if missing:
            sys.exit('%s: no start-up copy of the environment (%s)' % (elf, ', '.join(missing)))
    elif found:
        sys.exit('%s: built to copy no environment, but links %s' % (elf, ', '.join(found)))
    print('%s: %s' % (elf, 'copies its environment' if expected == 'copies' else 'copies no environment'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
