"""check_format.py on a small tree under the project's .clang-format: passes
on a file as clang-format writes it, fails naming a file that drifts."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ['SOURCE']
CLANG_FORMAT = os.environ['CLANG_FORMAT']

GOOD = b'// A file as the tree writes it.\nint twice(int n) { return 2 * n; }\n'


class CheckFormat(unittest.TestCase):
    def check(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        shutil.copy(os.path.join(SOURCE, '.clang-format'), root)
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'wb') as f:
                f.write(text)
        run = subprocess.run([sys.executable, os.path.join(HERE, 'check_format.py'), root, CLANG_FORMAT],
                             capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def test_formatted_passes(self):
        self.assertEqual(self.check({'dos/good.cpp': GOOD, 'tests/cmp/rows.inc': b'{1,2},\n'}), (0, ''))

    def test_drift_fails(self):
        cases = [
            ('a tab indent', 'cmp/a.cpp', b'int twice(int n) {\n\treturn 2 * n;\n}\n'),
            ('the pointer by the name', 'installer/b.h', b'char *name();\n'),
            ('a line over 120 columns', 'tests/host/c.cpp', b'int f(int aaaa, int bbbb) { return ' +
             b' + '.join([b'aaaa'] * 30) + b'; }\n'),
            ('an if on one line', 'tools/d.cpp', b'void f(int n) {\n  if (n) return;\n}\n'),
        ]
        for name, path, text in cases:
            with self.subTest(slip=name):
                status, out = self.check({'dos/good.cpp': GOOD, path: text})
                self.assertEqual(status, 1, out)
                self.assertIn(path + ': not as clang-format writes it', out)
                self.assertNotIn('good.cpp', out)


if __name__ == '__main__':
    unittest.main()
