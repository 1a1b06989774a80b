"""Runs one unittest file (or the named cases of it: a class, or a
Class.test_method) for CTest: fails when a test fails or errors, when
a test is skipped (a DOS test must not pass by not running) and when the
file holds no test at all."""

import importlib.util
import os
import sys
import unittest


def load_module(path):
    """The unittest file at PATH, imported under its own name."""
    path = os.path.abspath(path)
    sys.path.insert(0, os.path.dirname(path))
    found = importlib.util.spec_from_file_location(
        os.path.splitext(os.path.basename(path))[0], path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def main():
    if len(sys.argv) < 2:
        sys.exit('usage: run_unittest.py TEST_FILE.py [CASE...]')
    path = os.path.abspath(sys.argv[1])
    module = load_module(path)
    loader = unittest.defaultTestLoader
    if len(sys.argv) > 2:
        suite = unittest.TestSuite(loader.loadTestsFromName(name, module)
                                   for name in sys.argv[2:])
    else:
        suite = loader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if result.testsRun == 0:
        sys.exit('%s holds no test' % path)
    if result.skipped:
        sys.exit('skipped tests count as failures here: %s'
                 % '; '.join('%s: %s' % (t.id(), why) for t, why in result.skipped))
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
