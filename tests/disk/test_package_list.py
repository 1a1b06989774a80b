"""scripts/make-disk.sh's refusals and the pieces it is made of, on the host:
a table of bad lists, each refused with one line naming files.txt:LINE
before anything is built and leaving OUT as it was; the names DOS takes for
its own commands and devices; files the format cannot hold or the folder
does not; each floppy's room and root directory; the usage; INSTALL.BAT
and README.TXT as made for one to many installers. What make-disk.sh builds
(paths of every kind, OUT, --build, a disk too small) is in
test_make_disk_paths.py."""

import os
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
    ('empty_extension', ['WAVINST A.WAV', 'WAVINST NAME.'], {'A.WAV': SOUND, 'NAME.': SOUND}, 2,
     'NAME. is not a DOS 8.3 name'),
    ('two_dots', ['WAVINST A.B.C'], {'A.B.C': SOUND}, 1, 'not a DOS 8.3 name'),
    ('blank_in_name', ['WAVINST A B.WAV'], {}, 1, "'WAVINST A B.WAV' is not 'PROGRAM NAME.EXT'"),
    ('program_alone', ['WAVINST A.WAV', 'HLPINST'], {'A.WAV': SOUND}, 2, "'HLPINST' is not 'PROGRAM NAME.EXT'"),
    ('form_feed_between', ['WAVINST\fA.WAV'], {'A.WAV': SOUND}, 1, "'WAVINST\\x0cA.WAV' is not 'PROGRAM NAME.EXT'"),
    ('latin_1_name', ['WAVINST B\xe9LL.WAV'], {}, 1, 'B\\xe9LL.WAV is not a DOS 8.3 name'),
    ('device_file', ['WAVINST NUL.WAV'], {'NUL.WAV': SOUND}, 1, 'NUL is the name of a DOS device'),
    ('expanded_memory_device', ['   # the driver\'s device', 'WAVINST EMMXXXX0.WAV'], {'EMMXXXX0.WAV': SOUND}, 2,
     'EMMXXXX0.WAV: EMMXXXX0 is the name of a DOS device'),
    ('program_of_nine', ['WAVINSTAL A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM WAVINSTAL is not 1 to 8 letters'),
    ('program_with_digit', ['WAVINST2 A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM WAVINST2 is not 1 to 8 letters'),
    ('program_lower_case', ['wavinst A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM wavinst is not 1 to 8 letters'),
    ('program_explode', ['WAVINST A.WAV', 'EXPLODE B.WAV'], files_of(['X A.WAV', 'X B.WAV']), 2,
     'PROGRAM EXPLODE: the disk has a program of that name already'),
    ('program_winprobe', ['WINPROBE A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM WINPROBE: the disk has'),
    ('program_install', ['INSTALL A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM INSTALL: the disk has'),
    ('program_device', ['PRN A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM PRN is the name of a DOS device'),
    ('program_built_in', ['COPY A.WAV'], {'A.WAV': SOUND}, 1, 'PROGRAM COPY is a command of the command interpreter'),
    ('program_dosbox_built_in', ['\t# DOSBox runs its own', 'ATTRIB A.WAV'], {'A.WAV': SOUND}, 2,
     'PROGRAM ATTRIB is a command of the command interpreter'),
    ('file_too_large_for_the_format', ['WAVINST A.WAV', 'DATA HUGE.BIN'], {'A.WAV': SOUND, 'HUGE.BIN': 'sparse+1'}, 2,
     'HUGE.BIN is 16777216 bytes: a .CMP file holds at most 16777215'),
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
    # Four installers of 55 rows: 220 packed files, 4 installers and 5 more
    # files; the root directory of the floppy holds 223 besides its label.
    ('root_directory_full', rows_of('A', 55) + rows_of('B', 55, 55) + rows_of('C', 55, 110) + rows_of('D', 55, 165),
     files_of(rows_of('X', 220)), 215, 'F214.CMP would be file 224 of the disk'),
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
            elif data == 'sparse+1':
                # One byte more than a .CMP holds, without writing 16 MB.
                with open(os.path.join(folder, file), 'wb') as f:
                    f.truncate(package_list.cmp_max_length() + 1)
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
            if not any(l.split() and not l.split()[0].startswith('#') for l in good):
                continue
            with self.subTest(name):
                folder = self.folder(name, good, files)
                self.assertTrue(package_list.parse(folder))

    def test_a_list_saved_on_dos_reads_the_same(self):
        # A comment is a comment after blanks too; a row may be indented.
        lines = ['# sounds', 'WAVINST A.WAV', '', '\tHLPINST  B.HLP ', '   # WAVINST X.WAV', 'WAVINST C.WAV',
                 '\t#HLPINST Y.HLP']
        files = {'A.WAV': SOUND, 'B.HLP': b'help', 'C.WAV': SOUND}
        for line_end in ('\n', '\r\n'):
            with self.subTest(repr(line_end)):
                rows = package_list.parse(self.folder('list' + str(len(line_end)), lines, files, line_end))
                self.assertEqual([(r.line, r.program, r.name) for r in rows],
                                 [(2, 'WAVINST', 'A.WAV'), (4, 'HLPINST', 'B.HLP'), (6, 'WAVINST', 'C.WAV')])
                self.assertEqual(package_list.programs(rows), ['WAVINST', 'HLPINST'])

    def test_the_build_reads_the_same_rows(self):
        # The build's reader (cmake/Payload.cmake) makes one install table per
        # installer, from the rows this reader takes, in their order.
        lines = ['# sounds', 'WAVINST A.WAV', '', '\tHLPINST  B.HLP ', '   # WAVINST X.WAV', 'WAVINST C.WAV']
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

    def test_the_build_refuses_the_same_list_when_it_is_configured(self):
        folder = self.folder('bad', ['WAVINST A.WAV', 'WAVINST A.WAV'], {'A.WAV': SOUND})
        build = os.path.join(self.tmp, 'build')
        result = subprocess.run(['cmake', '-S', SOURCE_DIR, '-B', build, '-DDISK_ONLY=ON', '-DPACKAGE_DIR=' + folder],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        self.assertNotEqual(result.returncode, 0)
        # CMake folds the message's lines; the words are the checker's.
        self.assertIn('%s/files.txt:2: A.WAV is named twice (also on line 1)' % folder,
                      ' '.join(result.stderr.decode().split()))


# Names DOS takes for its own. The commands: MS-DOS's internal ones (up to
# 6.22) and DOSBox's shell's (its HELP /ALL; test_make_disk.py checks the
# list against a DOSBox run); the devices: DOS's and those of the drivers a
# machine commonly loads.
MS_DOS_COMMANDS = ('BREAK', 'CALL', 'CD', 'CHCP', 'CHDIR', 'CLS', 'COPY', 'CTTY', 'DATE', 'DEL', 'DIR',
                   'ECHO', 'ERASE', 'EXIT', 'FOR', 'GOTO', 'IF', 'LH', 'LOADHIGH', 'MD', 'MKDIR', 'PATH',
                   'PAUSE', 'PROMPT', 'RD', 'REM', 'REN', 'RENAME', 'RMDIR', 'SET', 'SHIFT', 'TIME',
                   'TRUENAME', 'TYPE', 'VER', 'VERIFY', 'VOL')
DOSBOX_COMMANDS = ('ATTRIB', 'CHOICE', 'DELETE', 'HELP', 'SUBST')
DEVICES = ('CON', 'PRN', 'AUX', 'NUL', 'COM1', 'COM4', 'LPT1', 'LPT3', 'CLOCK$', 'CONFIG$',
           'EMMXXXX0', 'EMMQXXX0', 'XMSXXXX0', 'SMARTAAR', 'SETVERXX', 'MS$MOUSE', 'MSCD001')


class BuildOfAFolder(unittest.TestCase):
    """The build itself takes a package path only when nothing in its rules
    would read it (make-disk.sh stages any folder under such a path)."""

    def test_a_path_the_rules_would_misread_is_refused(self):
        tmp = tempfile.mkdtemp(prefix='package_path_')
        try:
            build = os.path.join(tmp, 'build')
            for name in ('a;b', '$<1:x>', '${CMAKE_COMMAND}', 'say "hi"', 'a\\b', 'a\nb', "Bob's", 'a`b`', 'a$b',
                         'a*b', 'a#b'):
                with self.subTest(name):
                    folder = os.path.join(tmp, name)
                    os.makedirs(folder)
                    with open(os.path.join(folder, 'files.txt'), 'w') as f:
                        f.write('ABC ONE.TXT\n')
                    with open(os.path.join(folder, 'ONE.TXT'), 'w') as f:
                        f.write('one\n')
                    result = subprocess.run(['cmake', '-S', SOURCE_DIR, '-B', build, '-DDISK_ONLY=ON',
                                             '-DPACKAGE_DIR=' + folder], stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, timeout=300)
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn('the build takes a package folder whose path is letters',
                                  ' '.join(result.stderr.decode('latin-1').split()))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


class NamesDosTakes(unittest.TestCase):
    """Each refused at its line, by what it is, not by its characters."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='dos_names_')

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def refusal(self, line, files):
        folder = os.path.join(self.tmp, 'f%d' % len(os.listdir(self.tmp)))
        os.mkdir(folder)
        with open(os.path.join(folder, 'files.txt'), 'w') as f:
            f.write('WAVINST A.WAV\n' + line + '\n')
        for name in ['A.WAV'] + files:
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(SOUND)
        with self.assertRaises(package_list.ListError) as refused:
            package_list.parse(folder)
        self.assertEqual(refused.exception.line, 2)
        return str(refused.exception)

    def test_commands_are_no_programs(self):
        for name in MS_DOS_COMMANDS + DOSBOX_COMMANDS:
            with self.subTest(name):
                self.assertIn('PROGRAM %s is a command of the command interpreter' % name,
                              self.refusal('%s B.WAV' % name, ['B.WAV']))

    def test_devices_are_no_files(self):
        for name in DEVICES:
            for ext in ('WAV', 'HLP'):
                with self.subTest(name=name, ext=ext):
                    file = '%s.%s' % (name, ext)
                    self.assertIn('%s: %s is the name of a DOS device' % (file, name),
                                  self.refusal('HLPINST ' + file, []))

    def test_devices_of_letters_are_no_programs(self):
        for name in [d for d in DEVICES if d.isalpha()]:
            with self.subTest(name):
                self.assertIn('PROGRAM %s is the name of a DOS device' % name, self.refusal(name + ' B.WAV', ['B.WAV']))

    def test_near_names_pass(self):
        # The tables hold whole names: a name that only begins like one is free.
        rows = package_list.parse(self.folder_of(['SETUP A.WAV', 'HELPER B.WAV', 'CONS C.WAV', 'VOLUME NUL1.WAV',
                                                  'DATA EMMXXXX.WAV', 'DATA COM5.WAV']))
        self.assertEqual(len(rows), 6)

    def folder_of(self, lines):
        folder = os.path.join(self.tmp, 'good')
        os.mkdir(folder)
        with open(os.path.join(folder, 'files.txt'), 'w') as f:
            f.write('\n'.join(lines) + '\n')
        for line in lines:
            with open(os.path.join(folder, line.split()[1]), 'wb') as f:
                f.write(SOUND)
        return folder


class FilesOnTheDisk(unittest.TestCase):
    """What the folder's files must be: no larger than a .CMP holds, and in
    the folder (a link to a file elsewhere is refused)."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='disk_files_')
        self.folder = os.path.join(self.tmp, 'pub')
        os.mkdir(self.folder)
        with open(os.path.join(self.folder, 'files.txt'), 'w') as f:
            f.write('WAVINST A.WAV\nDATA B.BIN\n')
        with open(os.path.join(self.folder, 'A.WAV'), 'wb') as f:
            f.write(SOUND)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def refused(self):
        with self.assertRaises(package_list.ListError) as refused:
            package_list.parse(self.folder)
        return refused.exception

    def test_the_largest_file_a_cmp_holds(self):
        # The length field of the header: three bytes.
        self.assertEqual(package_list.cmp_max_length(), 0xFFFFFF)
        big = os.path.join(self.folder, 'B.BIN')
        with open(big, 'wb') as f:
            f.truncate(package_list.cmp_max_length())
        self.assertEqual(len(package_list.parse(self.folder)), 2)
        with open(big, 'ab') as f:
            f.write(b'x')
        self.assertEqual(self.refused().line, 2)
        self.assertIn('B.BIN is 16777216 bytes: a .CMP file holds at most 16777215', str(self.refused()))

    def test_the_packer_holds_that_limit_too(self):
        # The limit read from the header is the one cmppack is built with.
        cmppack = os.environ.get('CMPPACK')
        self.assertTrue(cmppack and os.path.isfile(cmppack), 'CMPPACK: the built packer')
        big = os.path.join(self.tmp, 'BIG.BIN')
        for size, status in ((package_list.cmp_max_length(), 0), (package_list.cmp_max_length() + 1, 1)):
            with self.subTest(size):
                with open(big, 'wb') as f:
                    f.truncate(size)
                packed = subprocess.run([cmppack, 'pack', '-m', 'stored', big, big + '.cmp'],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
                self.assertEqual(packed.returncode, status, packed.stderr)

    def test_a_link_to_a_file_outside_the_folder(self):
        elsewhere = os.path.join(self.tmp, 'ELSEWHERE.BIN')
        with open(elsewhere, 'wb') as f:
            f.write(b'not meant for the disk')
        os.symlink(elsewhere, os.path.join(self.folder, 'B.BIN'))
        self.assertEqual(self.refused().line, 2)
        self.assertIn('/pub/B.BIN is a symbolic link to %s, outside the folder' % elsewhere, str(self.refused()))
        # Relative, through '..', the same.
        os.remove(os.path.join(self.folder, 'B.BIN'))
        os.symlink('../ELSEWHERE.BIN', os.path.join(self.folder, 'B.BIN'))
        self.assertIn('outside the folder', str(self.refused()))

    def test_a_link_inside_the_folder_is_its_file(self):
        os.mkdir(os.path.join(self.folder, 'sub'))
        with open(os.path.join(self.folder, 'sub', 'b.bin'), 'wb') as f:
            f.write(b'data')
        os.symlink('sub/b.bin', os.path.join(self.folder, 'B.BIN'))
        self.assertEqual([r.name for r in package_list.parse(self.folder)], ['A.WAV', 'B.BIN'])
        # A folder that is itself reached by a link is the folder.
        link = os.path.join(self.tmp, 'link')
        os.symlink(self.folder, link)
        self.assertEqual(len(package_list.parse(link)), 2)

    def test_the_folders_readme_is_one_of_its_files(self):
        with open(os.path.join(self.folder, 'B.BIN'), 'wb') as f:
            f.write(b'data')
        elsewhere = os.path.join(self.tmp, 'NOTES.TXT')
        with open(elsewhere, 'wb') as f:
            f.write(b'notes')
        os.symlink(elsewhere, os.path.join(self.folder, 'README.TXT'))
        refused = self.refused()
        self.assertTrue(str(refused).startswith(os.path.join(self.folder, 'README.TXT') + ': '), refused)
        self.assertIn('outside the folder', str(refused))


class Formats(unittest.TestCase):
    """Each floppy's room and root directory, as the list is checked."""
    # The boot sector of each as DOS formats it: sectors a track, heads,
    # tracks, sectors a cluster, root directory entries, media byte, and the
    # clusters that leaves.
    STANDARD = {360: (9, 2, 40, 2, 112, 0xFD, 354), 720: (9, 2, 80, 2, 112, 0xF9, 713),
                1200: (15, 2, 80, 1, 224, 0xF9, 2371), 1440: (18, 2, 80, 1, 224, 0xF0, 2847),
                2880: (36, 2, 80, 2, 240, 0xF0, 2863)}
    # The first row the root directory no longer holds, with installers of
    # 55 rows each: (its line, the file it would be).
    ROOT_FULL = {360: (105, 112), 720: (105, 112), 1200: (215, 224), 1440: (215, 224), 2880: (230, 240)}

    def test_the_formats_are_the_standard_ones(self):
        self.assertEqual(sorted(package_list.DISK_FORMATS), sorted(self.STANDARD))
        for size, (sectors, heads, tracks, per_cluster, root, media, clusters) in self.STANDARD.items():
            with self.subTest(size):
                form = package_list.disk_format(size)
                self.assertEqual((form.sectors, form.heads, form.tracks, form.cluster_sectors, form.root_entries,
                                  form.media, form.clusters), (sectors, heads, tracks, per_cluster, root, media, clusters))
                self.assertEqual(form.total_sectors * 512, size * 1024)
                # The FAT has an entry of 12 bits for every cluster and the two reserved.
                self.assertLessEqual((form.clusters + 2) * 3 // 2, form.fat_sectors * 512)

    def test_fit_counts_clusters(self):
        path = 'files.txt'
        rows = [package_list.Row(1, 'A', 'ONE.WAV'), package_list.Row(2, 'A', 'TWO.WAV')]
        for size, form in package_list.DISK_FORMATS.items():
            with self.subTest(size):
                others = [form.cluster * 10]
                room = form.data_bytes - form.cluster * 10
                # Exactly full: one byte of a cluster still takes it whole.
                sizes = {'ONE.CMP': 1, 'TWO.CMP': room - form.cluster}
                self.assertEqual(package_list.check_fit(path, rows, others, sizes, size), 0)
                sizes['TWO.CMP'] += 1
                with self.assertRaises(package_list.ListError) as refused:
                    package_list.check_fit(path, rows, others, sizes, size)
                self.assertEqual(refused.exception.line, 2)
                self.assertIn('does not fit on the %s disk: %d bytes too many at this row, %d for the whole list'
                              % (form.name, form.cluster, form.cluster), str(refused.exception))
                # An empty file takes no cluster.
                self.assertEqual(package_list.check_fit(path, rows, others, {'ONE.CMP': 0, 'TWO.CMP': 0}, size), room)

    def test_the_root_directory_of_each(self):
        tmp = tempfile.mkdtemp(prefix='root_full_')
        try:
            lines = [l for i, p in enumerate('ABCDE') for l in rows_of(p, 55, 55 * i)]
            with open(os.path.join(tmp, 'files.txt'), 'w') as f:
                f.write('\n'.join(lines) + '\n')
            for name in files_of(lines):
                with open(os.path.join(tmp, name), 'wb') as f:
                    f.write(SOUND)
            for size, (line, entry) in self.ROOT_FULL.items():
                with self.subTest(size):
                    with self.assertRaises(package_list.ListError) as refused:
                        package_list.parse(tmp, size)
                    self.assertEqual(refused.exception.line, line)
                    self.assertIn('F%d.CMP would be file %d of the disk: the root directory of a %s floppy holds %d'
                                  % (line - 1, entry, package_list.disk_format(size).name, entry - 1),
                                  str(refused.exception))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def test_make_disk_takes_each_size_and_no_other(self):
        # make-disk.sh reads --disk before Python is there: its sizes are
        # the table's. A good size gets as far as the list.
        missing = os.path.join(tempfile.gettempdir(), 'no_such_folder_here')
        for size in package_list.DISK_FORMATS:
            with self.subTest(size):
                result = run('--disk', str(size), missing, missing + '.out')
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(b'there is no folder', result.stderr)
        for size in ('1441', '1.44', '', '360k', '0'):
            with self.subTest(size):
                result = run('--disk', size, missing, missing + '.out')
                self.assertEqual(result.returncode, 2)
                self.assertIn(b'the sizes are 360, 720, 1200, 1440 and 2880', result.stderr)
        with self.assertRaises(ValueError):
            package_list.disk_format(1441)


class ImageNames(unittest.TestCase):
    """mtools expands an image's name in a shell: a build or a folder whose
    path holds a command must never run it (disk/mtools.py)."""

    def test_an_image_in_a_folder_named_as_a_command(self):
        tmp = tempfile.mkdtemp(prefix='image_names_')
        here = os.getcwd()
        try:
            # The commands would run in the current directory.
            os.chdir(tmp)
            folder = os.path.join(tmp, 'q`touch RAN1`$(touch RAN2);touch RAN3')
            os.makedirs(folder)
            image = os.path.join(folder, 'install.img')
            form = package_list.disk_format(360)
            make_disk.format_image(image, form)
            with open(os.path.join(folder, 'ONE.TXT'), 'wb') as f:
                f.write(b'one\r\n')
            make_disk.mtools.run('mcopy', image, [os.path.join(folder, 'ONE.TXT'), '::'], check=True)
            back = make_disk.mtools.run('mtype', image, ['::ONE.TXT'], stdout=subprocess.PIPE, check=True)
            self.assertEqual(back.stdout, b'one\r\n')
            self.assertEqual(os.path.getsize(image), 360 * 1024)
            self.assertEqual(sorted(os.listdir(tmp)), [os.path.basename(folder)])
        finally:
            os.chdir(here)
            shutil.rmtree(tmp, ignore_errors=True)


class SetSplit(unittest.TestCase):
    """split_set: each row on the disk of the row before it while it fits,
    with its installer the first time that disk holds one of its rows."""
    K = 1024
    # A 360 KB disk: 354 clusters of 1 KB, 111 files.
    FIRST = [8 * K, 8 * K, 3 * K, 1 * K, 1 * K, 1]  # the other files of the first disk
    LATER = [8 * K, 1]                             # EXPLODE and the mark of every later one

    def split(self, rows, programs=None, packed=None):
        rows = [package_list.Row(n, p, name) for n, (p, name) in enumerate(rows, 1)]
        programs = programs or dict((r.program, 5 * self.K) for r in rows)
        return package_list.split_set('files.txt', rows, self.FIRST, self.LATER, programs, packed, 360)

    def test_rows_fill_each_disk_in_list_order(self):
        # Disk 1 has 354 - 22 = 332 clusters left: A's installer (5) and two
        # files of 150 KB (300) fit, the third does not and begins disk 2
        # (354 - 9 = 345: 5 and 300 again), the fifth disk 3.
        names = ['F%d.BIN' % n for n in range(5)]
        packed = dict((n.replace('.BIN', '.CMP'), 150 * self.K) for n in names)
        self.assertEqual(self.split([('A', n) for n in names], packed=packed), [1, 1, 2, 2, 3])

    def test_a_new_installer_takes_room_on_its_disk(self):
        # 320 KB of rows and A's installer fill disk 1 but 7 clusters; B's
        # first row (4 KB) would fit alone, not with B's installer (5 KB);
        # one of 2 KB does.
        packed = {'X.CMP': 320 * self.K, 'Y.CMP': 4 * self.K, 'Z.CMP': 4 * self.K}
        self.assertEqual(self.split([('A', 'X.BIN'), ('B', 'Y.BIN'), ('A', 'Z.BIN')], packed=packed), [1, 2, 2])
        packed['Y.CMP'] = 2 * self.K
        self.assertEqual(self.split([('A', 'X.BIN'), ('B', 'Y.BIN'), ('A', 'Z.BIN')], packed=packed), [1, 1, 2])

    def test_the_root_directory_bounds_a_disk_too(self):
        # 111 files on a 360 KB disk: 6 others, an installer, 104 rows.
        names = ['F%d.BIN' % n for n in range(110)]
        packed = dict((n.replace('.BIN', '.CMP'), 100) for n in names)
        disks = self.split([('A', n) for n in names], packed=packed)
        self.assertEqual(disks.count(1), 104)
        self.assertEqual(disks[104:], [2] * 6)

    def test_a_file_too_large_for_any_disk_is_refused_at_its_line(self):
        packed = {'X.CMP': 10 * self.K, 'Y.CMP': 400 * self.K}
        with self.assertRaises(package_list.ListError) as refused:
            self.split([('A', 'X.BIN'), ('A', 'Y.BIN')], packed=packed)
        self.assertEqual(refused.exception.line, 2)
        self.assertIn('Y.BIN (409600 bytes as Y.CMP) does not fit on a 360 KB disk of the set even alone',
                      str(refused.exception))


class OurOwnDisk(unittest.TestCase):
    """The build's disk of package/ (DIST_DIR), made by the same rules."""

    def test_it_holds_what_the_list_makes_and_nothing_else(self):
        dist = os.environ.get('DIST_DIR')
        self.assertTrue(dist and os.path.isdir(dist), 'DIST_DIR: the build\'s dist folder')
        rows = package_list.parse(os.path.join(SOURCE_DIR, 'package'))
        want = sorted([p + '.EXE' for p in package_list.programs(rows)] + [r.packed for r in rows] +
                      list(package_list.OTHER_DISK_FILES))
        self.assertEqual(sorted(os.listdir(os.path.join(dist, 'disk'))), want)
        listing = make_disk.mtools.run('mdir', os.path.join(dist, 'install.img'), ['-a', '-b', '::'],
                                       stdout=subprocess.PIPE, check=True).stdout.decode().split()
        self.assertEqual(sorted(name[3:] for name in listing), want)


class Usage(unittest.TestCase):
    def test_help_on_standard_output_with_status_0(self):
        for option in ('--help', '-h'):
            with self.subTest(option):
                result = run(option)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b'')
                self.assertTrue(result.stdout.startswith(
                    b'usage: scripts/make-disk.sh [--disk SIZE] [--set] [--build DIR] [--] FOLDER OUT\n'))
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
        for args in (['', 'out'], [os.path.join(SOURCE_DIR, 'package'), '']):
            with self.subTest(args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b'FOLDER and OUT must not be empty', result.stderr)
                self.assertFalse(os.path.exists('out'))


class Texts(unittest.TestCase):
    """INSTALL.BAT, and README.TXT as made for one to many installers."""
    BAT = os.path.join(SOURCE_DIR, 'disk', 'INSTALL.BAT.in')
    README = os.path.join(SOURCE_DIR, 'disk', 'README.TXT.in')

    def test_install_bat_names_the_command_to_type(self):
        text = make_disk.install_bat(self.BAT)
        self.assertTrue(text.endswith(b'\r\n'))
        lines = text.split(b'\r\n')[:-1]
        for line in lines:
            self.assertLessEqual(len(line), make_disk.MAX_BATCH_LINE, line)
            self.assertTrue(all(32 <= b < 127 for b in line), line)
        self.assertEqual(lines[0], b'@echo off')
        said = [l for l in lines if not l.startswith((b'rem ', b'@'))]
        self.assertEqual(said, [b'echo Type INSTALL, without .BAT, to install from this disk.'])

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
