"""Fails when a DOSBox scenario would never run: a test in a test_*.py file
of the harness folder (or of a file registered from elsewhere) that no
add_dosbox_test() row names, or a row naming a case that does not exist.

    check_registered.py HARNESS_DIR REGISTRATIONS_FILE

REGISTRATIONS_FILE holds one line per CTest test, written by the build:
the script's path, then the cases it runs (none: the whole file),
tab-separated."""

import glob
import os
import sys
import unittest

from run_unittest import load_module


def test_ids(module):
    """{'Class.test_name'} of every test the file holds."""
    loader = unittest.defaultTestLoader
    ids = set()
    for name in dir(module):
        cls = getattr(module, name)
        if (isinstance(cls, type) and issubclass(cls, unittest.TestCase)
                and cls.__module__ == module.__name__):
            ids.update('%s.%s' % (name, method) for method in loader.getTestCaseNames(cls))
    return ids


def read_registrations(path):
    rows = {}
    with open(path) as f:
        for line in f:
            fields = [x for x in line.rstrip('\n').split('\t') if x]
            if fields:
                rows.setdefault(os.path.abspath(fields[0]), []).append(fields[1:])
    return rows


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: check_registered.py HARNESS_DIR REGISTRATIONS_FILE')
    rows = read_registrations(sys.argv[2])
    scripts = set(os.path.abspath(p) for p in glob.glob(os.path.join(sys.argv[1], 'test_*.py')))
    scripts.update(rows)
    problems = []
    for script in sorted(scripts):
        ids = test_ids(load_module(script))
        covered = set()
        for cases in rows.get(script, []):
            if not cases:
                covered |= ids
            for case in cases:
                named = set(i for i in ids if i == case or i.startswith(case + '.'))
                if not named:
                    problems.append('%s: the row names %s, which holds no test'
                                    % (script, case))
                covered |= named
        for missing in sorted(ids - covered):
            problems.append('%s: %s is in no add_dosbox_test() row and never runs'
                            % (script, missing))
    if problems:
        sys.exit('\n'.join(problems))
    print('%d scripts, every test in a registered row' % len(scripts))


if __name__ == '__main__':
    main()
