"""Publishers' disks made by scripts/make-disk.sh and installed in DOSBox by
their own INSTALL from the floppy image: a folder of files of the second
corpus under two installers (one of three letters, one of eight), our own
package with a sixth sound and a README.TXT of its own, and one folder on
each floppy of the period. Every file must land in C:\\WINDOWS byte for
byte, the installers run in the order of their first rows, and the disk
must hold exactly what the list makes. And every command DOSBox's shell
runs itself is refused as a PROGRAM by the list check."""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

import dosbox_harness as h
from install_check import ENDED

reader = h.package_list()
KEY_PROMPT = b'Press any key to continue...'


def corpus_file(name):
    return h.built('corpus', 'files', name)


def make_disk(folder, out, *options):
    script = os.path.join(h.source_dir(), 'scripts', 'make-disk.sh')
    return subprocess.run([script] + list(options) + ['--', folder, out], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=600)


def install(image, rows):
    """COMMAND /C A:\\INSTALL from C:\\ with the disk IMAGE in A: and an Enter
    for each installer's key; C:\\WINDOWS exists, so no question."""
    keys = b'\r' * len(reader.programs([reader.Row(0, p, n) for p, n in rows]))
    return h.run_dos(drives={'A': image, 'C': {'WINDOWS\\WIN.INI': b'[windows]\r\n'}}, cwd='C:\\',
                     script=[h.run_line('Z:\\COMMAND.COM /C A:\\INSTALL', 'INSTALL', stdin=keys)], timeout=300)


def write_folder(folder, rows, sources, readme=None):
    """rows: [(PROGRAM, NAME)]; sources: {NAME: host path}."""
    os.makedirs(folder)
    with open(os.path.join(folder, 'files.txt'), 'w') as f:
        f.write('# made by the test\n')
        for program, name in rows:
            f.write('%s %s\n' % (program, name))
    for name, path in sources.items():
        shutil.copyfile(path, os.path.join(folder, name))
    if readme is not None:
        with open(os.path.join(folder, 'README.TXT'), 'wb') as f:
            f.write(readme)


def expected_listing(rows):
    programs = reader.programs([reader.Row(0, p, n) for p, n in rows])
    return sorted([p + '.EXE' for p in programs] + [n.split('.')[0] + '.CMP' for _, n in rows] +
                  ['EXPLODE.EXE', 'WINPROBE.EXE', 'INSTALL.EXE', 'INSTALL.BAT', 'README.TXT'])


class DiskFromAFolder:
    """Makes the disk of ROWS in setUpClass and installs it in DOSBox."""
    ROWS = []
    README = None

    @classmethod
    def sources(cls):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='make_disk_test_')
        cls.folder = os.path.join(cls.tmp, 'pub')
        cls.out = os.path.join(cls.tmp, 'out')
        cls.sources_of = cls.sources()
        write_folder(cls.folder, cls.ROWS, cls.sources_of, cls.README)
        cls.made = make_disk(cls.folder, cls.out)
        if cls.made.returncode != 0:
            raise AssertionError('make-disk.sh failed:\n' + cls.made.stderr.decode('latin-1', 'replace'))
        cls.image = os.path.join(cls.out, 'install.img')
        # One Enter for each installer's key; C:\WINDOWS exists, so no question.
        keys = b'\r' * len(reader.programs([reader.Row(0, p, n) for p, n in cls.ROWS]))
        cls.r = h.run_dos(drives={'A': cls.image, 'C': {'WINDOWS\\WIN.INI': b'[windows]\r\n'}}, cwd='C:\\',
                          script=[h.run_line('Z:\\COMMAND.COM /C A:\\INSTALL', 'INSTALL', stdin=keys)],
                          timeout=300)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def original(self, name):
        with open(self.sources_of[name], 'rb') as f:
            return f.read()

    def test_every_file_lands_byte_for_byte_and_nothing_else(self):
        for _, name in self.ROWS:
            with self.subTest(name):
                self.assertEqual(self.r.read('C:\\WINDOWS\\' + name), self.original(name), self.r.describe())
        self.assertEqual(sorted(self.r.files('C')),
                         sorted(['WINDOWS\\WIN.INI'] + ['WINDOWS\\' + n for _, n in self.ROWS]))

    def test_installers_run_in_the_order_of_their_first_rows(self):
        out = self.r.stdout('INSTALL')
        rows = [reader.Row(0, p, n) for p, n in self.ROWS]
        order = [n for program in reader.programs(rows) for n in reader.names(rows, program)]
        expanded = re.findall(rb'Expanded A:\\?([A-Z0-9_-]+)\.CMP to C:\\WINDOWS\\([A-Z0-9_.-]+)\r\n', out)
        self.assertEqual([name.decode() for _, name in expanded], order, out)
        self.assertEqual(out.count(KEY_PROMPT), len(reader.programs(rows)), out)
        self.assertTrue(out.endswith(ENDED), out)

    def test_the_disk_holds_what_the_list_makes(self):
        want = expected_listing(self.ROWS)
        self.assertEqual(sorted(h.read_floppy_image(self.image)), want)
        self.assertEqual(sorted(os.listdir(os.path.join(self.out, 'disk'))), want)

    def test_the_report_names_every_row_and_the_free_space(self):
        text = self.made.stdout.decode()
        for program, name in self.ROWS:
            with self.subTest(name):
                size = os.path.getsize(self.sources_of[name])
                packed = os.path.getsize(os.path.join(self.out, 'disk', name.split('.')[0] + '.CMP'))
                line = re.search(r'^%s +%s +%d +%d +(\w+)$' % (re.escape(name), program, size, packed), text, re.M)
                self.assertTrue(line, text)
                self.assertNotEqual(line.group(1), '?')
        # What mtools says is free is what the builder's cluster count
        # leaves of the 1.44 MB disk.
        used = sum(reader.clusters(os.path.getsize(os.path.join(self.out, 'disk', f)))
                   for f in os.listdir(os.path.join(self.out, 'disk')))
        self.assertIn(' %d bytes free on the 1.44 MB disk' % (reader.disk_format(1440).data_bytes - used), text)


class CorpusUnderTwoInstallers(DiskFromAFolder, unittest.TestCase):
    # Rows of the two installers mixed: SND comes first on the disk's batch.
    ROWS = [('SND', 'SP8_8K.WAV'), ('DOCUMENT', 'PROGRAM.BIN'), ('SND', 'STEREO8.WAV'),
            ('DOCUMENT', 'CHANGES.GZ'), ('SND', 'SP16_11K.WAV'), ('DOCUMENT', 'SOXMAN.TXT')]

    @classmethod
    def sources(cls):
        return {name: corpus_file(name) for _, name in cls.ROWS}

    def test_the_readme_is_made_from_the_list(self):
        text = h.read_floppy_image(self.image)['README.TXT']
        self.assertNotIn(b'\n', text.replace(b'\r\n', b''))
        self.assertIn(b'  SND.EXE        installs 3 files into the Windows directory\r\n', text)
        self.assertIn(b'  DOCUMENT.EXE   installs 3 files into the Windows directory\r\n', text)
        for _, name in self.ROWS:
            self.assertIn(name.encode(), text)


# A sound of an eight-letter name that the package does not have yet.
SIXTH = [n for n in ('GOODNITE.WAV', 'GOODBYE2.WAV') if n not in h.payload()][0]


class SixthSound(DiskFromAFolder, unittest.TestCase):
    # Our package with one more sound after its others; and a README.TXT of
    # the folder's own, with Unix line ends.
    ROWS = [('WAVINST', n) for n in h.payload('WAVINST')] + [('WAVINST', SIXTH)] + \
           [(p, n) for p in reader.programs(reader.parse(os.path.join(h.source_dir(), 'package')))
            if p != 'WAVINST' for n in h.payload(p)]
    README = b'OUR OWN README\nline two\n'

    @classmethod
    def sources(cls):
        files = {n: os.path.join(h.source_dir(), 'package', n) for n in h.payload()}
        files[SIXTH] = corpus_file('SP16_44K.WAV')
        return files

    def test_the_folders_own_readme_with_dos_line_ends(self):
        self.assertEqual(h.read_floppy_image(self.image)['README.TXT'], b'OUR OWN README\r\nline two\r\n')


class EveryFormat(unittest.TestCase):
    """One folder made with --disk for each floppy, each disk installed from
    its image: the image has that format's boot sector, the report its
    free space, and every file lands whole. One kept build serves them all."""
    ROWS = [('SND', 'SP8_8K.WAV'), ('DOCUMENT', 'SOXMAN.TXT'), ('SND', 'STEREO8.WAV')]

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='make_disk_formats_')
        folder = os.path.join(cls.tmp, 'pub')
        write_folder(folder, cls.ROWS, {name: corpus_file(name) for _, name in cls.ROWS})
        cls.made, cls.runs = {}, {}
        for size in reader.DISK_FORMATS:
            out = os.path.join(cls.tmp, 'out%d' % size)
            made = make_disk(folder, out, '--disk', str(size), '--build', os.path.join(cls.tmp, 'build'))
            if made.returncode != 0:
                raise AssertionError('make-disk.sh --disk %d failed:\n%s' % (size, made.stderr.decode()))
            cls.made[size] = (out, made.stdout.decode())
            cls.runs[size] = install(os.path.join(out, 'install.img'), cls.ROWS)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_each_installs_byte_for_byte(self):
        for size, r in self.runs.items():
            for _, name in self.ROWS:
                with self.subTest(size=size, name=name):
                    with open(corpus_file(name), 'rb') as f:
                        self.assertEqual(r.read('C:\\WINDOWS\\' + name), f.read(), r.describe())
            with self.subTest(size=size):
                self.assertEqual(sorted(r.files('C')), sorted(['WINDOWS\\WIN.INI'] + ['WINDOWS\\' + n for _, n in self.ROWS]))
                self.assertTrue(r.stdout('INSTALL').endswith(ENDED), r.stdout('INSTALL'))

    def test_each_image_is_its_format(self):
        for size, (out, _) in self.made.items():
            with self.subTest(size):
                form = reader.disk_format(size)
                image = os.path.join(out, 'install.img')
                with open(image, 'rb') as f:
                    boot = f.read(512)
                self.assertEqual(os.path.getsize(image), size * 1024)
                # The BIOS parameter block: bytes a sector, sectors a cluster,
                # reserved sectors, FATs, root entries, sectors, media byte,
                # sectors a FAT, sectors a track, heads.
                self.assertEqual(struct.unpack_from('<HBHBHHBHHH', boot, 11),
                                 (512, form.cluster_sectors, 1, 2, form.root_entries, form.total_sectors,
                                  form.media, form.fat_sectors, form.sectors, form.heads))
                self.assertEqual(boot[510:512], b'\x55\xaa')
                self.assertEqual(sorted(h.read_floppy_image(image)), expected_listing(self.ROWS))

    def test_each_report_gives_its_free_space(self):
        for size, (out, text) in self.made.items():
            with self.subTest(size):
                used = sum(reader.clusters(os.path.getsize(os.path.join(out, 'disk', f)), size)
                           for f in os.listdir(os.path.join(out, 'disk')))
                self.assertIn(' %d bytes free on the %s disk\n' % (reader.disk_format(size).data_bytes - used,
                                                                    reader.disk_format(size).name), text)


class DosboxOwnCommands(unittest.TestCase):
    """DOSBox's shell runs these itself, before any program of the name on
    the disk: the list check must refuse every one as a PROGRAM."""

    def test_every_command_help_lists_is_refused(self):
        r = h.run_dos(drives={'C': None}, cwd='C:\\',
                      script=[h.run_line('HELP /ALL', 'HELP', stdin=b'\r' * 20)], timeout=60)
        text = re.sub(rb'\x1b\[[0-9;]*m', b'', r.stdout('HELP')).decode('latin-1')
        commands = re.findall(r'^<([A-Z]+) *> ', text, re.M)
        self.assertGreater(len(commands), 25, text)
        self.assertTrue({'ATTRIB', 'CHOICE', 'DELETE', 'HELP', 'SUBST', 'COPY'} <= set(commands), commands)
        for command in commands:
            with self.subTest(command):
                self.assertIn(command, reader.BUILT_INS)


if __name__ == '__main__':
    unittest.main()
