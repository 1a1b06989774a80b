"""check_recorded.py on a copy of the pages: passes as they stand, and fails
on each slip a change to the code or to one copy of a figure would make."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ['SOURCE']
CMPPACK = os.environ['CMPPACK']
PAGES = ['bench/recorded-figures.md', 'docs/cmp-format.md', 'docs/install-time.md',
         'docs/compression.md', 'README.md']


class CheckRecorded(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        for page in PAGES:
            os.makedirs(os.path.join(self.tmp, os.path.dirname(page)), exist_ok=True)
            shutil.copy(os.path.join(SOURCE, page), os.path.join(self.tmp, page))

    def check(self, cmppack=CMPPACK):
        run = subprocess.run([sys.executable, os.path.join(HERE, 'check_recorded.py'), self.tmp, cmppack],
                             capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def spoil(self, page, old, new):
        path = os.path.join(self.tmp, page)
        with open(path) as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, 'w') as f:
            f.write(text.replace(old, new, 1))

    def facts_with(self, old, new):
        """A cmppack whose facts have OLD replaced by NEW."""
        out = subprocess.run([CMPPACK, 'facts'], check=True, capture_output=True, text=True).stdout
        self.assertIn(old, out)
        fake = os.path.join(self.tmp, 'cmppack')
        with open(fake, 'w') as f:
            f.write('#!/bin/sh\ncat <<"EOF"\n%sEOF\n' % out.replace(old, new, 1))
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
        return fake

    def test_the_pages_as_they_stand(self):
        self.assertEqual(self.check(), (0, ''))

    def test_a_quoted_block_changed(self):
        cases = [
            ('docs/install-time.md', '386DX-16   install/copy ', '386DX-16   install/copy  '),
            ('docs/compression.md', '```\n', '```\n\n'),
            ('README.md', 'install/floor ', 'install/floor  '),
        ]
        for page, old, new in cases:
            with self.subTest(page=page):
                self.setUp()
                self.spoil(page, old, new)
                status, out = self.check()
                self.assertEqual(status, 1, out)
                self.assertIn('%s: the' % page, out)

    def test_a_page_behind_the_facts(self):
        cases = [
            # fact changed in the code, the page that must then fail
            ('format_version 6', 'format_version 7', 'docs/cmp-format.md'),
            ('header_bytes 18', 'header_bytes 20', 'docs/cmp-format.md'),
            ('checked_header_bytes 10', 'checked_header_bytes 12', 'docs/cmp-format.md'),
            ('max_length 16777215', 'max_length 16777216', 'docs/cmp-format.md'),
            ('pc 386DX-16 2900000', 'pc 386DX-16 3000000', 'docs/install-time.md'),
            ('0.080', '0.090', 'docs/install-time.md'),
            ('pc 486DX-25 6400000', 'pc 486DX-25 6400001', 'bench/recorded-figures.md'),
            ('floppy_bytes_per_s 27000', 'floppy_bytes_per_s 30000', 'bench/recorded-figures.md'),
        ]
        for old, new, page in cases:
            with self.subTest(fact=new):
                status, out = self.check(self.facts_with(old, new))
                self.assertEqual(status, 1, out)
                self.assertIn(page, out)


if __name__ == '__main__':
    unittest.main()
