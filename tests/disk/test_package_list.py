"""scripts/make-disk.sh's refusals and the pieces it is made of, on the host:
a table of bad lists, each refused with one line naming files.txt:LINE
before anything is built and leaving OUT as it was; a list that does not fit
on the disk, refused at its first row that does not; the usage; INSTALL.BAT
and README.TXT as made for one to many installers."""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get('SOURCE_DIR') or os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
sys.path.insert(0, os.path.join(SOURCE_DIR, 'disk'))
import make_disk  # noqa: E402
import package_list  # noqa: E402

MAKE_DISK = os.path.join(SOURCE_DIR, 'scripts', 'make-disk.sh')
SOUND = b'RIFF' + bytes(100)


def run(*args):
    return subprocess.run([MAKE_DISK] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)


def rows_of(program, count, start=0):
    return ['%s F%d.WAV' % (program, i) for i in range(start, start + count)]


def files_of(lines):
    return {line.split()[1]: SOUND for line in lines}


# (name, lines of files.txt, files of the folder (bytes, or None for a
# folder), the line refused, what the message says).
BAD_LISTS = [
    ('lower_case_name', ['WAVINST BELLS.WAV', 'WAVINST bells.wav'], {'BELLS.WAV': SOUND, 'bells.wav': SOUND},
     2, 'bells.wav is not a DOS 8.3 name in upper case'),
    ('base_of_nine', ['WAVINST LONGNAME9.WAV'], {'LONGNAME9.WAV': SOUND}, 1, 'not a DOS 8.3 name'),
    ('extension_of_four', ['# a comment', '', 'WAVINST A.WAVE'], {'A.WAVE': SOUND}, 3, 'not a DOS 8.3 name'),
    ('no_extension', ['WAVINST README'], {'README': SOUND}, 1, 'README is not a DOS 8.3 name'),
    ('two_dots', ['WAVINST A.B.C'], {'A.B.C': SOUND}, 1, 'not a DOS 8.3 name'),
    ('blank_in_name', ['WAVINST A B.WAV'], {}, 1, "'WAVINST A B.WAV' is not 'PROGRAM NAME.EXT'"),
    ('program_alone', ['WAVINST A.WAV', 'HLPINST'], {'A.WAV': SOUND}, 2, "'HLPINST' is not 'PROGRAM NAME.EXT'"),
    ('form_feed_between', ['WAVINST\fA.WAV'], {'A.WAV': SOUND}, 1, "'WAVINST\\x0cA.WAV' is not 'PROGRAM NAME.EXT'"),
    ('latin_1_name', ['WAVINST B\xe9LL.WAV'], {}, 1, 'B\\xe9LL.WAV is not a DOS 8.3 name'),
    ('device_file', ['WAVINST NUL.WAV'], {'NUL.WAV': SOUND}, 1, 'NUL is the name of a DOS device'),
    ('program_of_nine', ['WAVINSTAL A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM WAVINSTAL is not 1 to 8 letters'),
    ('program_with_digit', ['WAVINST2 A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM WAVINST2 is not 1 to 8 letters'),
    ('program_lower_case', ['wavinst A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM wavinst is not 1 to 8 letters'),
    ('program_explode', ['WAVINST A.WAV', 'EXPLODE B.WAV'], files_of(['X A.WAV', 'X B.WAV']), 2,
     'PROGRAM EXPLODE: the disk has a program of that name already'),
    ('program_winprobe', ['WINPROBE A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM WINPROBE: the disk has'),
    ('program_install', ['INSTALL A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM INSTALL: the disk has'),
    ('program_device', ['PRN A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM PRN is the name of a DOS device'),
    ('program_built_in', ['COPY A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM COPY is a command of the command interpreter'),
    ('name_twice', ['WAVINST A.WAV', 'WAVINST B.WAV', 'HLPINST A.WAV'], files_of(['X A.WAV', 'X B.WAV']), 3,
     'A.WAV is named twice (also on line 1)'),
    ('one_packed_name', ['WAVINST A.WAV', 'HLPINST A.HLP'], {'A.WAV': SOUND, 'A.HLP': b'help'}, 2,
     'A.HLP would be packed as A.CMP, as A.WAV of line 1 is'),
    ('missing_file', ['WAVINST A.WAV', 'WAVINST GONE.WAV'], {'A.WAV': SOUND}, 2, 'GONE.WAV is missing'),
    ('a_directory', ['WAVINST A.WAV', 'WAVINST SUB.WAV'], {'A.WAV': SOUND, 'SUB.WAV': None}, 2,
     'SUB.WAV is a directory, not a file'),
    ('no_rows', ['# nothing yet', ''], {}, 2, 'the list names no file'),
    ('row_65_of_one_installer', rows_of('HLPINST', 3) + rows_of('WAVINST', 65, 3),
     files_of(rows_of('X', 68)), 68, "F67.WAV is row 65 of WAVINST: an installer's table holds 64"),
    # Four installers of 55 rows: 220 packed files, 4 installers and 4 more
    # files; the root directory of the floppy holds 223 besides its label.
    ('root_directory_full', rows_of('A', 55) + rows_of('B', 55, 55) + rows_of('C', 55, 110) + rows_of('D', 55, 165),
     files_of(rows_of('X', 220)), 216, 'F215.CMP would be file 224 of the disk'),
]


class BadLists(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='bad_lists_')

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def folder(self, name, lines, files, line_end='\n'):
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder)
        with open(os.path.join(folder, 'files.txt'), 'wb') as f:
            f.write(''.join(line + line_end for line in lines).encode('latin-1'))
        for file, data in files.items():
            if data is None:
                os.mkdir(os.path.join(folder, file))
            else:
                with open(os.path.join(folder, file), 'wb') as f:
                    f.write(data)
        return folder

    def assert_refused(self, result, where, what, out):
        err = result.stderr.decode('latin-1')
        self.assertEqual(result.returncode, 1, err)
        self.assertEqual(result.stdout, b'')
        self.assertEqual(err.count('\n'), 1, err)
        self.assertTrue(err.startswith(where + ': '), err)
        self.assertIn(what, err)
        self.assertFalse(os.path.exists(out), 'OUT was made')

    def test_each_bad_list_is_refused_at_its_line(self):
        for name, lines, files, line, what in BAD_LISTS:
            with self.subTest(name):
                folder = self.folder(name, lines, files)
                out = os.path.join(self.tmp, name + '.out')
                self.assert_refused(run(folder, out), '%s/files.txt:%d' % (folder, line), what, out)

    def test_the_same_lists_pass_once_mended(self):
        # Each bad row is the fault: the rows before it make a good list.
        for name, lines, files, line, what in BAD_LISTS:
            good = [l for l in lines[:line - 1]]
            if not any(l.split() and not l.startswith('#') for l in good):
                continue
            with self.subTest(name):
                folder = self.folder(name, good, files)
                self.assertTrue(package_list.parse(folder))

    def test_a_list_saved_on_dos_reads_the_same(self):
        lines = ['# sounds', 'WAVINST A.WAV', '', '\tHLPINST  B.HLP ', 'WAVINST C.WAV']
        files = {'A.WAV': SOUND, 'B.HLP': b'help', 'C.WAV': SOUND}
        for line_end in ('\n', '\r\n'):
            with self.subTest(repr(line_end)):
                rows = package_list.parse(self.folder('list' + str(len(line_end)), lines, files, line_end))
                self.assertEqual([(r.line, r.program, r.name) for r in rows],
                                 [(2, 'WAVINST', 'A.WAV'), (4, 'HLPINST', 'B.HLP'), (5, 'WAVINST', 'C.WAV')])
                self.assertEqual(package_list.programs(rows), ['WAVINST', 'HLPINST'])

    def test_the_build_reads_the_same_rows(self):
        # The build's reader (cmake/Payload.cmake) makes one install table per
        # installer, from the rows this reader takes, in their order.
        lines = ['# sounds', 'WAVINST A.WAV', '', '\tHLPINST  B.HLP ', 'WAVINST C.WAV']
        folder = self.folder('crlf', lines, {'A.WAV': SOUND, 'B.HLP': b'help', 'C.WAV': SOUND}, '\r\n')
        build = os.path.join(self.tmp, 'build')
        result = subprocess.run(['cmake', '-S', SOURCE_DIR, '-B', build, '-DDISK_ONLY=ON', '-DPACKAGE_DIR=' + folder],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        tables = {}
        for name in sorted(os.listdir(os.path.join(build, 'installer'))):
            if name.startswith('table_'):
                with open(os.path.join(build, 'installer', name)) as f:
                    tables[name] = re.findall(r'\{([^{}]*)\}', f.read())
        self.assertEqual(tables, {'table_hlpinst.cpp': ['"B"', '"HLP"'],
                                  'table_wavinst.cpp': ['"A", "C"', '"WAV", "WAV"']})

    def test_a_missing_folder_or_list(self):
        missing = os.path.join(self.tmp, 'nowhere')
        out = os.path.join(self.tmp, 'out')
        self.assert_refused(run(missing, out), missing + '/files.txt', 'there is no folder ' + missing, out)
        empty = os.path.join(self.tmp, 'empty')
        os.mkdir(empty)
        self.assert_refused(run(empty, out), empty + '/files.txt', 'there is no such file', out)

    def test_an_earlier_disk_in_out_stays_as_it_was(self):
        out = os.path.join(self.tmp, 'out')
        os.makedirs(os.path.join(out, 'disk'))
        with open(os.path.join(out, 'disk', 'OLD.CMP'), 'wb') as f:
            f.write(b'old')
        folder = self.folder('bad', ['WAVINST A.WAV', 'WAVINST a.wav'], {'A.WAV': SOUND})
        result = run(folder, out)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(os.listdir(out), ['disk'])
        self.assertEqual(os.listdir(os.path.join(out, 'disk')), ['OLD.CMP'])

    def test_the_build_refuses_the_same_list_when_it_is_configured(self):
        folder = self.folder('bad', ['WAVINST A.WAV', 'WAVINST A.WAV'], {'A.WAV': SOUND})
        build = os.path.join(self.tmp, 'build')
        result = subprocess.run(['cmake', '-S', SOURCE_DIR, '-B', build, '-DDISK_ONLY=ON', '-DPACKAGE_DIR=' + folder],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        self.assertNotEqual(result.returncode, 0)
        # CMake folds the message's lines; the words are the checker's.
        self.assertIn('%s/files.txt:2: A.WAV is named twice (also on line 1)' % folder,
                      ' '.join(result.stderr.decode().split()))


class DiskTooSmall(unittest.TestCase):
    def test_refused_at_the_first_row_that_does_not_fit(self):
        # Random bytes are stored: 3 x 500,000 bytes and the programs are
        # more than 1,457,664; the third row is the first that no longer fits.
        tmp = tempfile.mkdtemp(prefix='too_big_')
        try:
            folder = os.path.join(tmp, 'pub')
            os.makedirs(folder)
            rng = random.Random(17)
            with open(os.path.join(folder, 'files.txt'), 'w') as f:
                f.write('WAVINST SMALL.WAV\nDATA ONE.BIN\nDATA TWO.BIN\nDATA THREE.BIN\n')
            for name, size in (('SMALL.WAV', 1000), ('ONE.BIN', 500000), ('TWO.BIN', 500000),
                               ('THREE.BIN', 500000)):
                with open(os.path.join(folder, name), 'wb') as f:
                    f.write(bytes(rng.getrandbits(8) for _ in range(size)))
            out = os.path.join(tmp, 'out')
            result = run(folder, out)
            err = result.stderr.decode()
            self.assertEqual(result.returncode, 1, err)
            self.assertEqual(err.count('\n'), 1, err)
            match = re.match(r'%s/files\.txt:4: THREE\.BIN \((\d+) bytes as THREE\.CMP\) does not fit on the'
                             r' 1\.44 MB disk: (\d+) bytes too many at this row, (\d+) for the whole list\n\Z'
                             % re.escape(folder), err)
            self.assertTrue(match, err)
            self.assertEqual(match.group(2), match.group(3))
            self.assertFalse(os.path.exists(out))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def test_fit_counts_clusters(self):
        path = 'files.txt'
        rows = [package_list.Row(1, 'A', 'ONE.WAV'), package_list.Row(2, 'A', 'TWO.WAV')]
        others = [package_list.CLUSTER * 10]
        room = package_list.DISK_BYTES - package_list.CLUSTER * 10
        # Exactly full: one byte of a cluster still takes it whole.
        sizes = {'ONE.CMP': 1, 'TWO.CMP': room - package_list.CLUSTER}
        self.assertEqual(package_list.check_fit(path, rows, others, sizes), 0)
        sizes['TWO.CMP'] += 1
        with self.assertRaises(package_list.ListError) as refused:
            package_list.check_fit(path, rows, others, sizes)
        self.assertEqual(refused.exception.line, 2)
        self.assertIn('512 bytes too many at this row, 512 for the whole list', str(refused.exception))
        # An empty file takes no cluster.
        self.assertEqual(package_list.check_fit(path, rows, others, {'ONE.CMP': 0, 'TWO.CMP': 0}), room)


class Replacing(unittest.TestCase):
    def test_a_new_disk_takes_the_place_of_an_earlier_one_whole(self):
        tmp = tempfile.mkdtemp(prefix='replace_')
        try:
            folder = os.path.join(tmp, 'pub')
            os.makedirs(folder)
            with open(os.path.join(folder, 'files.txt'), 'w') as f:
                f.write('ABC ONE.TXT\n')
            with open(os.path.join(folder, 'ONE.TXT'), 'wb') as f:
                f.write(b'one\r\n' * 100)
            out = os.path.join(tmp, 'out')
            os.makedirs(os.path.join(out, 'disk'))
            for name in ('disk/OLD.CMP', 'install.img', 'KEEP.TXT'):
                with open(os.path.join(out, name), 'wb') as f:
                    f.write(b'old')
            result = run(folder, out)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            self.assertEqual(sorted(os.listdir(out)), ['KEEP.TXT', 'disk', 'install.img'])
            self.assertEqual(sorted(os.listdir(os.path.join(out, 'disk'))),
                             ['ABC.EXE', 'EXPLODE.EXE', 'INSTALL.BAT', 'ONE.CMP', 'README.TXT', 'WINPROBE.EXE'])
            self.assertGreater(os.path.getsize(os.path.join(out, 'install.img')), 1400000)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


class OurOwnDisk(unittest.TestCase):
    """The build's disk of package/ (DIST_DIR), made by the same rules."""

    def test_it_holds_what_the_list_makes_and_nothing_else(self):
        dist = os.environ.get('DIST_DIR')
        self.assertTrue(dist and os.path.isdir(dist), 'DIST_DIR: the build\'s dist folder')
        rows = package_list.parse(os.path.join(SOURCE_DIR, 'package'))
        want = sorted([p + '.EXE' for p in package_list.programs(rows)] + [r.packed for r in rows] +
                      list(package_list.OTHER_DISK_FILES))
        self.assertEqual(sorted(os.listdir(os.path.join(dist, 'disk'))), want)
        listing = subprocess.run(['mdir', '-b', '-i', os.path.join(dist, 'install.img'), '::'],
                                 stdout=subprocess.PIPE, check=True).stdout.decode().split()
        self.assertEqual(sorted(name[3:] for name in listing), want)


class Usage(unittest.TestCase):
    def test_help_on_standard_output_with_status_0(self):
        for option in ('--help', '-h'):
            with self.subTest(option):
                result = run(option)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b'')
                self.assertTrue(result.stdout.startswith(b'usage: scripts/make-disk.sh FOLDER OUT\n'))
                self.assertIn(b'64 rows an installer', result.stdout)

    def test_a_wrong_option_names_itself(self):
        for args, option in ((['--frobnicate', 'a', 'b'], b'--frobnicate'), (['a', '-x', 'b'], b'-x')):
            with self.subTest(args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b'')
                self.assertIn(b'make-disk.sh: unknown option ' + option + b' ', result.stderr)

    def test_out_that_is_a_file(self):
        tmp = tempfile.mkdtemp(prefix='out_file_')
        try:
            out = os.path.join(tmp, 'out')
            with open(out, 'wb') as f:
                f.write(b'keep')
            result = run(os.path.join(SOURCE_DIR, 'package'), out)
            self.assertEqual(result.returncode, 2)
            self.assertIn(b'make-disk.sh: %s is not a folder' % out.encode(), result.stderr)
            with open(out, 'rb') as f:
                self.assertEqual(f.read(), b'keep')
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def test_wrong_number_of_arguments(self):
        for args in ([], ['only'], ['a', 'b', 'c']):
            with self.subTest(args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b'needs FOLDER and OUT', result.stderr)


class Texts(unittest.TestCase):
    """INSTALL.BAT and README.TXT as made for one to many installers."""
    BAT = os.path.join(SOURCE_DIR, 'disk', 'INSTALL.BAT.in')
    README = os.path.join(SOURCE_DIR, 'disk', 'README.TXT.in')
    INSTALLERS = [['A'], ['WAVINST', 'HLPINST'], ['SND', 'DOCUMENT', 'X'],
                  ['ONE', 'TWO', 'THREE', 'FOUR', 'FIVE', 'SIX', 'SEVEN', 'EIGHT']]

    def test_install_bat_runs_each_installer_once_in_order(self):
        for installers in self.INSTALLERS:
            with self.subTest(installers=installers):
                text = make_disk.install_bat(self.BAT, installers)
                self.assertTrue(text.endswith(b'\r\n'))
                lines = text.split(b'\r\n')[:-1]
                for line in lines:
                    self.assertLessEqual(len(line), make_disk.MAX_BATCH_LINE, line)
                    self.assertTrue(all(32 <= b < 127 for b in line), line)
                    self.assertNotIn(b'@', line.lstrip(b'@'))
                runs = [line[2:].decode() for line in lines if line.startswith(b'%1') and b'WINPROBE' not in line]
                self.assertEqual(runs, installers)
                # An empty echo ends each installer's key prompt.
                for name in installers:
                    at = lines.index(b'%1' + name.encode())
                    following = [l for l in lines[at + 1:] if not l.startswith(b'rem ')]
                    self.assertEqual(following[0], b'echo.')
                exist = [l for l in lines if l.startswith(b'if exist WINPROBE.EXE')]
                self.assertEqual(len(exist), 1)
                self.assertTrue(exist[0].endswith(b' goto start'))
                self.assertIn(b'if exist %s.EXE' % installers[0].encode(), exist[0])
                words = b' '.join(l[4:] for l in lines if l.startswith(b'rem ')).split()
                for name in installers:
                    self.assertTrue(any(w.rstrip(b',') == name.encode() for w in words), name)

    def test_the_comment_names_the_installers(self):
        for installers, says in ((['SND'], b'DOS. SND is started from the disk'),
                                 (['WAVINST', 'HLPINST'], b'DOS. WAVINST and HLPINST are started'),
                                 (['SND', 'DOCUMENT', 'X'], b'DOS. SND, DOCUMENT and X are started')):
            with self.subTest(installers=installers):
                lines = make_disk.install_bat(self.BAT, installers).split(b'\r\n')
                self.assertIn(says, b' '.join(l[4:] for l in lines if l.startswith(b'rem ')))

    def test_readme_lists_every_file_under_its_installer(self):
        rows = [package_list.Row(i + 1, p, n) for i, (p, n) in enumerate(
            [('SND', 'A.WAV'), ('DOCUMENT', 'LONGNAME.TXT'), ('SND', 'B.WAV')] +
            [('DOCUMENT', 'F%d.TXT' % i) for i in range(12)])]
        text = make_disk.readme(self.README, rows)
        lines = text.split(b'\r\n')
        self.assertIn(b'  SND.EXE        installs 2 files into the Windows directory', lines)
        self.assertIn(b'  DOCUMENT.EXE   installs 13 files into the Windows directory', lines)
        self.assertIn(b'  EXPLODE A:A.CMP C:\\WINDOWS\\A.WAV', lines)
        listed = []
        at = lines.index(b'The files end up in the Windows directory:') + 1
        while lines[at]:
            self.assertLessEqual(len(lines[at]), make_disk.README_WIDTH)
            listed += lines[at].split()
            at += 1
        self.assertEqual([n.decode() for n in listed], ['A.WAV', 'B.WAV', 'LONGNAME.TXT'] +
                         ['F%d.TXT' % i for i in range(12)])

    def test_the_table_size_is_the_installers(self):
        with open(os.path.join(SOURCE_DIR, 'installer', 'install_table.h')) as f:
            slots = re.search(r'MAX_INSTALL_FILES = (\d+);', f.read())
        self.assertEqual(int(slots.group(1)), package_list.MAX_ROWS)


if __name__ == '__main__':
    unittest.main()
