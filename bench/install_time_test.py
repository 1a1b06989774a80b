#!/usr/bin/python3
"""What install_time.py's model gives and what its --check catches.

    install_time_test.py BUILD_DIR

The model's arithmetic is checked on the disk of version 2 (the sizes and
counts the team's figures were made from); --check runs on a copy of the
built disk beside a README made from that same disk, then on copies spoiled
the way a slip would spoil them: a file packed stored, EXPLODE.EXE grown."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import install_time as it  # noqa: E402

BUILD = None


def row(name, original, cmp_size, instructions):
    return it.Row(name, original, cmp_size, 'general', instructions)


# The disk of version 2 as count_decode.sh counted it: EXPLODE.EXE 23,023
# bytes, 213,547 bytes in 41,134 of .CMP, 23,876,679 instructions.
V2_EXPLODE = 23023
V2_ROWS = [
    row('NOW_WHAT.WAV', 54602, 15100, 5840674),
    row('BELLS.WAV', 70604, 10809, 8043767),
    row('HEY_YOU.WAV', 17794, 4144, 2616899),
    row('BUZZER.WAV', 12172, 1759, 844314),
    row('BE_BACK.WAV', 32182, 5304, 4689040),
    row('VELMORA.HLP', 26193, 4018, 1841985),
]
V2_OVERHEAD = 50242


class ModelFigures(unittest.TestCase):
    """The team's figures for version 2's disk, to the tenth of a second."""

    def test_rows_of_each_pc(self):
        expected = {
            '386DX-16': {'install': 17.60, 'install, cached': 13.34, 'copy': 10.53, 'floor': 4.15},
            '486DX-25': {'install': 11.32, 'install, cached': 7.06, 'copy': 8.82, 'floor': 2.43},
        }
        for pc in it.PCS:
            s = it.summary(pc, it.FLOPPY_BYTES_PER_S, V2_EXPLODE, V2_OVERHEAD, V2_ROWS)
            for key, seconds in expected[pc.name].items():
                with self.subTest(pc=pc.name, row=key):
                    self.assertAlmostEqual(s[key], seconds, delta=0.005)

    def test_per_file_rows_add_up_to_the_install(self):
        pc = it.PCS[0]
        whole = it.summary(pc, it.FLOPPY_BYTES_PER_S, V2_EXPLODE, V2_OVERHEAD, V2_ROWS)
        files = sum(it.file_install_seconds(pc, it.FLOPPY_BYTES_PER_S, V2_EXPLODE, V2_OVERHEAD, r)
                    for r in V2_ROWS)
        copies = sum(it.file_copy_seconds(pc, it.FLOPPY_BYTES_PER_S, r) for r in V2_ROWS)
        self.assertAlmostEqual(files, whole['install'])
        self.assertAlmostEqual(copies, whole['copy'])

    def test_the_readme_block_reads_back(self):
        text = it.report(it.PCS, it.FLOPPY_BYTES_PER_S, V2_EXPLODE, V2_OVERHEAD, V2_ROWS)
        figures, overhead = it.readme_figures('intro\n' + it.fenced(text) + '\nrest\n')
        self.assertEqual(overhead, V2_OVERHEAD)
        self.assertEqual(figures, {'386DX-16': 17.60, '486DX-25': 11.32})

    def test_targets_are_judged(self):
        text = it.report(it.PCS, it.FLOPPY_BYTES_PER_S, V2_EXPLODE, V2_OVERHEAD, V2_ROWS)
        self.assertIn('386DX-16   install/copy         1.67  target <= 0.80: NOT met', text)
        # A disk that expands for nothing and reads only the .CMP bytes meets them.
        free = [row(r.name, r.original, r.cmp_size, 0) for r in V2_ROWS]
        text = it.report(it.PCS, it.FLOPPY_BYTES_PER_S, 0, 0, free)
        self.assertIn('target <= 0.80: met', text)
        self.assertIn('target <= 0.60: met', text)

    def test_commits_are_priced(self):
        # EXPLODE commits a new file once, after its first write, whatever
        # its length; a file of no bytes is never written, never committed.
        # The commit costs a third of the PC's directory work.
        plain = row('BELLS.WAV', 70604, 9830, 2529993)
        committed = it.Row('BELLS.WAV', 70604, 9830, 'audio', 2529993, 1)
        self.assertEqual(committed.commits, 1)
        self.assertEqual(it.Row('EMPTY', 0, 18, 'stored', 500, 1).commits, 0)
        for pc in it.PCS:
            with self.subTest(pc=pc.name):
                more = (it.file_install_seconds(pc, 27000, 8000, 0, committed)
                        - it.file_install_seconds(pc, 27000, 8000, 0, plain))
                self.assertAlmostEqual(more, pc.dir_seconds / 3)
        self.assertIn('1 commits of the new files (68h after the first write)',
                      it.report(it.PCS, 27000, 8000, 0, [committed]))

    def test_dos_rows_are_beside_the_model(self):
        # Each row adds COMMAND.COM's read from the hard disk and DOS's
        # instructions for it; the copy, COPY's own per byte. The rows the
        # targets are judged on stay as they were.
        text = it.report(it.PCS, it.FLOPPY_BYTES_PER_S, V2_EXPLODE, V2_OVERHEAD, V2_ROWS)
        self.assertEqual(it.DOS_ROW_INSTRUCTIONS, 1050000)
        for pc, row_s in (('386DX-16', 37557 / 150000 + 1050000 / 2900000),
                          ('486DX-25', 37557 / 500000 + 1050000 / 6400000)):
            with self.subTest(pc=pc):
                p = next(x for x in it.PCS if x.name == pc)
                s = it.summary(p, it.FLOPPY_BYTES_PER_S, V2_EXPLODE, V2_OVERHEAD, V2_ROWS)
                self.assertAlmostEqual(s['DOS per row'], 6 * row_s)
                self.assertAlmostEqual(s['COPY itself'], 1200000 / p.instructions_per_s)
                self.assertIn('%-10s %-16s %8.2f' % (pc, 'install with DOS', s['install'] + 6 * row_s), text)
                self.assertIn('%-10s %-16s %8.2f' % (pc, 'copy with COPY', s['copy'] + s['COPY itself']), text)
        whole = sum(V2_OVERHEAD + r.instructions for r in V2_ROWS) + 6 * 1050000
        self.assertIn('= %d instructions (MS-DOS 4.00 counted 12700000 on the package\'s disk)' % whole, text)
        self.assertIn('the copy: 1200000 instructions', text)
        self.assertEqual(it.readme_figures(it.fenced(text))[0], {'386DX-16': 17.60, '486DX-25': 11.32})

    def test_files_slower_than_their_copy(self):
        # The 386 copies 12,172 bytes in 0.732 s; an install spends 0.298 s
        # reading 8,042 bytes of EXPLODE, its run, the commit, the writes
        # and directory work whatever the coding, and the coding gets the
        # rest: within it the file is no slower, with no rest none can be.
        pc = it.PCS[0]
        base = [it.Row('B.WAV', 12172, 0, 'general', 0, 1)]
        fixed = it.file_install_seconds(pc, 27000, 8042, 100000, base[0])
        room = it.file_copy_seconds(pc, 27000, base[0]) - fixed
        self.assertAlmostEqual(room, 12172 / 27000 - 8042 / 27000 - 100000 / 2900000 - 0.2 / 3)
        fits = it.Row('B.WAV', 12172, int(room * 27000) - 1, 'general', 0, 1)
        over = it.Row('B.WAV', 12172, 1972, 'general', 248763, 1)
        self.assertEqual(it.slower_than_copy([pc], 27000, 8042, 100000, [fits]), [])
        lines = it.slower_than_copy([pc], 27000, 8042, 100000, [over])
        self.assertEqual(len(lines), 1)
        self.assertIn('room %.3f s)' % room, lines[0])
        lines = it.slower_than_copy([pc], 27000, 20000, 100000, [over])
        self.assertTrue(lines[0].endswith(': no coding can)'), lines)

    def test_the_commits_are_explodes(self):
        with open(os.path.join(it.SRC, 'explode', 'expand.h')) as f:
            self.assertIn('EXPLODE_COMMITS_PER_FILE = %d;' % it.commits_per_file(it.SRC), f.read())


def fake_build(tmp):
    """A build directory holding a copy of the built disk and links to the
    built tools: what install_time.py reads."""
    build = os.path.join(tmp, 'build')
    shutil.copytree(os.path.join(BUILD, 'dist', 'disk'), os.path.join(build, 'dist', 'disk'))
    os.makedirs(os.path.join(build, 'tools'))
    for tool in ('cmpcount32', 'cmppack'):
        os.symlink(os.path.join(BUILD, 'tools', tool), os.path.join(build, 'tools', tool))
    return build


def run_check(readme, build):
    r = subprocess.run([sys.executable, os.path.join(HERE, 'install_time.py'),
                        '--check', readme, build], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


class CheckCatchesSlips(unittest.TestCase):
    """--check against a README made from the disk as built."""

    def setUp(self):
        self.tmps = []
        self.fresh()

    def fresh(self):
        """A new copy of the disk and a README made from it."""
        self.tmp = tempfile.mkdtemp()
        self.tmps.append(self.tmp)
        self.build = fake_build(self.tmp)
        self.readme = os.path.join(self.tmp, 'README.md')
        with open(self.readme, 'w') as f:
            f.write('# README\n\n%s\n%s\n\nmore text\n' % (it.BEGIN_MARK, it.END_MARK))
        subprocess.run([sys.executable, os.path.join(HERE, 'install_time.py'),
                        '--update-readme', self.readme, self.build],
                       check=True, stdout=subprocess.DEVNULL)

    def tearDown(self):
        for tmp in self.tmps:
            shutil.rmtree(tmp)

    def disk(self, name):
        return os.path.join(self.build, 'dist', 'disk', name)

    def grow_explode(self, by):
        with open(self.disk('EXPLODE.EXE'), 'ab') as f:
            f.write(b'\0' * by)

    def test_readme_kept_its_surroundings(self):
        with open(self.readme) as f:
            text = f.read()
        self.assertTrue(text.startswith('# README\n\n' + it.BEGIN_MARK + '\n```\ninstall time'))
        self.assertTrue(text.endswith('```\n' + it.END_MARK + '\n\nmore text\n'))

    def test_the_disk_as_built_passes(self):
        status, out = run_check(self.readme, self.build)
        self.assertEqual(status, 0, out)
        self.assertEqual(out.count(': ok\n'), 2, out)

    def test_a_little_slower_passes(self):
        # 100 bytes more of EXPLODE: 600 more bytes from the floppy, far
        # inside 2%.
        self.grow_explode(100)
        status, out = run_check(self.readme, self.build)
        self.assertEqual(status, 0, out)

    def test_slips_fail(self):
        cases = [
            # name, spoil, the PCs that must fail
            ('EXPLODE.EXE 2 KB larger', lambda: self.grow_explode(2048), ['386DX-16', '486DX-25']),
            ('the help file packed stored', lambda: self.pack_stored('VELMORA.HLP'),
             ['486DX-25']),
            ('a sound packed stored', lambda: self.pack_stored('NOW_WHAT.WAV'), ['486DX-25']),
        ]
        for name, spoil, pcs in cases:
            with self.subTest(slip=name):
                self.fresh()
                spoil()
                status, out = run_check(self.readme, self.build)
                self.assertEqual(status, 1, out)
                for pc in pcs:
                    self.assertIn('FAIL %s: the install takes' % pc, out)
                self.assertIn('the model now:', out)
                self.assertIn('the recorded figures (%s):' % self.readme, out)

    def pack_stored(self, name):
        cmp = self.disk(os.path.splitext(name)[0] + '.CMP')
        subprocess.run([os.path.join(BUILD, 'tools', 'cmppack'), 'pack', '-m', 'stored',
                        os.path.join(it.SRC, 'package', name), cmp],
                       check=True, stdout=subprocess.DEVNULL)

    def test_another_set_of_files(self):
        # --files: every file of a folder, packed beside it as NAME.CMP.
        originals = os.path.join(self.tmp, 'originals')
        cmps = os.path.join(self.tmp, 'cmps')
        os.makedirs(originals)
        os.makedirs(cmps)
        for name, data in (('TEXT.TXT', b'words and words ' * 500), ('EMPTY.BIN', b'')):
            with open(os.path.join(originals, name), 'wb') as f:
                f.write(data)
            subprocess.run([os.path.join(BUILD, 'tools', 'cmppack'), 'pack', os.path.join(originals, name),
                            os.path.join(cmps, os.path.splitext(name)[0] + '.CMP')],
                           check=True, stdout=subprocess.DEVNULL)
        r = subprocess.run([sys.executable, os.path.join(HERE, 'install_time.py'), '--files', originals,
                            cmps, self.build], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        names = [line.split()[0] for line in r.stdout.splitlines() if line.startswith(('TEXT.TXT', 'EMPTY.BIN'))]
        self.assertEqual(names, ['EMPTY.BIN', 'TEXT.TXT'])
        self.assertIn('the whole install: EXPLODE\'s runs', r.stdout)
        os.remove(os.path.join(cmps, 'TEXT.CMP'))
        r = subprocess.run([sys.executable, os.path.join(HERE, 'install_time.py'), '--files', originals,
                            cmps, self.build], capture_output=True, text=True)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn('TEXT.CMP is missing', r.stdout + r.stderr)

    def test_a_readme_without_the_block_is_refused(self):
        with open(self.readme, 'w') as f:
            f.write('# README\n')
        status, out = run_check(self.readme, self.build)
        self.assertNotEqual(status, 0)
        self.assertIn('has no block between', out)


if __name__ == '__main__':
    if len(sys.argv) < 2:
        raise SystemExit('usage: install_time_test.py BUILD_DIR')
    BUILD = os.path.abspath(sys.argv.pop(1))
    it.load_reference_figures(BUILD)
    unittest.main()
