"""Publishers' disks made by scripts/make-disk.sh and installed in DOSBox by
their own INSTALL.BAT from the floppy image: a folder of files of the second
corpus under two installers (one of three letters, one of eight), and our
own package with a sixth sound and a README.TXT of its own. Every file must
land in C:\\WINDOWS byte for byte, the installers run in the order of their
first rows, and the disk must hold exactly what the list makes."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import dosbox_harness as h

reader = h.package_list()
KEY_PROMPT = b'Press any key to continue...'
ENDED = b'INSTALL has ended. A file is installed only where EXPLODE said Expanded for it above.\r\n'


def corpus_file(name):
    return h.built('corpus', 'files', name)


def make_disk(folder, out):
    script = os.path.join(h.source_dir(), 'scripts', 'make-disk.sh')
    return subprocess.run([script, folder, out], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)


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
                  ['EXPLODE.EXE', 'WINPROBE.EXE', 'INSTALL.BAT', 'README.TXT'])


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
        self.assertIn(' %d bytes free' % (reader.DISK_BYTES - used), text)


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


if __name__ == '__main__':
    unittest.main()
