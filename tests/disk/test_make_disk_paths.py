"""scripts/make-disk.sh end to end on the host: a FOLDER and an OUT whose
paths hold each kind of character that a shell, make or CMake would read,
each making its disk and running nothing; OUT refused as FOLDER or inside
it, and an earlier disk in OUT replaced only as make-disk.sh made it; the
--build folder, kept between runs without a stale file on the next disk; a
list too large for the 1.44 MB and for the 360 KB disk, refused at its
first row that no longer fits. The runs that build share one --build
folder, so that only the first compiles."""

import atexit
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
import mtools  # noqa: E402
import package_list  # noqa: E402

MAKE_DISK = os.path.join(SOURCE_DIR, 'scripts', 'make-disk.sh')
DISK_FILES = ['ABC.EXE', 'EXPLODE.EXE', 'INSTALL.BAT', 'INSTALL.EXE', 'ONE.CMP', 'README.TXT', 'WINPROBE.EXE']
# One folder for every run of this file (the runner loads the file without
# its module fixtures): the shared build in it.
TMP = tempfile.mkdtemp(prefix='make_disk_paths_')
BUILD = os.path.join(TMP, 'build')
atexit.register(shutil.rmtree, TMP, True)


def make(*args, cwd=None, build=True):
    """make-disk.sh ARGS, with the shared --build folder unless BUILD is
    false; HOME is a folder of the test's, where `cd` leads a command that
    got out."""
    env = dict(os.environ, HOME=os.path.join(TMP, 'home'))
    os.makedirs(env['HOME'], exist_ok=True)
    options = ['--build', BUILD] if build else []
    return subprocess.run([MAKE_DISK] + options + list(args), cwd=cwd or TMP, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)


def write_folder(folder, rows=(('ABC', 'ONE.TXT', b'one\r\n' * 100),)):
    """FOLDER with files.txt of ROWS (PROGRAM, NAME, bytes) and their files."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'files.txt'), 'w') as f:
        f.write(''.join('%s %s\n' % (program, name) for program, name, _ in rows))
    for _, name, data in rows:
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    return folder


def tree(folder):
    """{relative path: bytes, or None for a folder} of everything in FOLDER."""
    out = {}
    for root, dirs, names in os.walk(folder):
        for d in dirs:
            out[os.path.relpath(os.path.join(root, d), folder)] = None
        for n in names:
            with open(os.path.join(root, n), 'rb') as f:
                out[os.path.relpath(os.path.join(root, n), folder)] = f.read()
    return out


def image_listing(image):
    """The image's files, hidden ones too (disk/mtools.py: whatever its name)."""
    names = mtools.run('mdir', image, ['-a', '-b', '::'], stdout=subprocess.PIPE, check=True).stdout.decode().split()
    return {n[3:]: mtools.run('mtype', image, [n], stdout=subprocess.PIPE, check=True).stdout for n in names}


def one_line(test, result, status, *says):
    err = result.stderr.decode('utf-8', 'replace')
    test.assertEqual(result.returncode, status, err)
    test.assertEqual(result.stdout, b'')
    test.assertEqual(err.count('\n'), 1, err)
    for what in says:
        test.assertIn(what, err)


# Each kind of character a shell, make or CMake reads in a path, and the
# bytes a file system allows that a message must not print raw. A run
# makes FOLDER and OUT both of that name, in a folder of that name.
PATHS = [
    ('blank', 'my sounds'),
    ('single_quote', "Bob's sounds"),
    ('double_quote', 'say "hi"'),
    ('dollar', 'cost$HOME${PATH}$1'),
    ('command_substitution', '$(touch PWNED)'),
    ('backquote', 'p`cd&&exec>PWNED`'),
    ('semicolon', 'a;touch PWNED;b'),
    ('wildcards', 'a*b?[c]'),
    ('backslash', 'a\\b\\n\\'),
    ('newline', 'a\nb'),
    ('trailing_newline', 'pub\n'),
    ('tab', 'a\tb'),
    ('cmake_generator_expression', '$<1:x>$<TARGET_FILE:cmppack>'),
    ('cmake_variable_and_comment', '${CMAKE_COMMAND}#c'),
    ('ampersand_pipe_redirection', 'a&b|c>d<e'),
    ('braces_tilde_percent_bang', '{x,y}~%1!^'),
    ('utf_8', 'S\u00f6nds'),
    ('undecodable_byte', os.fsdecode(b'a\xffb')),
]


class Paths(unittest.TestCase):
    def test_every_path_makes_its_disk_and_runs_nothing(self):
        for kind, name in PATHS:
            with self.subTest(kind):
                base = os.path.join(TMP, 'paths', kind, name)
                folder = write_folder(os.path.join(base, name + 'F'))
                out = os.path.join(base, name + 'O')
                # The second run replaces the first one's disk, which it
                # reads first (mtools, which hands a name to sh).
                for _ in range(2):
                    result = make(folder, out)
                    self.assertEqual(result.returncode, 0, result.stderr.decode('utf-8', 'replace'))
                self.assertEqual(result.stderr, b'')
                last = result.stdout.decode('utf-8').splitlines()[-1]
                self.assertEqual(last, 'made %s and %s: 7 files, %d bytes free on the 1.44 MB disk'
                                 % (package_list.shown_path(os.path.join(out, 'disk')),
                                    package_list.shown_path(os.path.join(out, 'install.img')),
                                    1457664 - sum(package_list.clusters(len(b)) for b in tree(out + '/disk').values())))
                self.assertEqual(sorted(os.listdir(out)), ['disk', 'install.img'])
                self.assertEqual(sorted(os.listdir(os.path.join(out, 'disk'))), DISK_FILES)
                self.assertEqual(image_listing(os.path.join(out, 'install.img')),
                                 {n: b for n, b in tree(os.path.join(out, 'disk')).items()})
                self.assertEqual(sorted(os.listdir(folder)), ['ONE.TXT', 'files.txt'])
        # A name that a shell ran would have left a file PWNED where it ran
        # (the runs' folder) or where `cd` leads (HOME).
        ran = [os.path.join(root, n) for root, dirs, names in os.walk(TMP) for n in dirs + names if n == 'PWNED']
        self.assertEqual(ran, [])

    def test_a_path_that_begins_with_a_dash(self):
        cwd = os.path.join(TMP, 'dash')
        write_folder(os.path.join(cwd, '-pkg'))
        one_line(self, make('-pkg', '-out', cwd=cwd), 2, 'make-disk.sh: unknown option -pkg ')
        self.assertFalse(os.path.exists(os.path.join(cwd, '-out')))
        result = make('--', '-pkg', '-out', cwd=cwd)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b'made -out/disk and -out/install.img: 7 files', result.stdout)
        self.assertEqual(sorted(os.listdir(os.path.join(cwd, '-out', 'disk'))), DISK_FILES)


class WhereOutMayBe(unittest.TestCase):
    """OUT never holds FOLDER, and an earlier disk there is replaced only as
    make-disk.sh wrote it: a file it did not write is never deleted."""

    @classmethod
    def setUpClass(cls):
        cls.base = os.path.join(TMP, 'out_rules')
        cls.folder = write_folder(os.path.join(cls.base, 'pub'))
        cls.made = os.path.join(cls.base, 'made')
        result = make(cls.folder, cls.made)
        if result.returncode != 0:
            raise AssertionError(result.stderr.decode())

    def test_out_is_not_folder_nor_inside_it(self):
        os.makedirs(os.path.join(self.folder, 'disk'), exist_ok=True)
        with open(os.path.join(self.folder, 'disk', 'MYNOTES.TXT'), 'wb') as f:
            f.write(b'mine')
        before = tree(self.folder)
        link = os.path.join(self.base, 'link_to_pub')
        if not os.path.lexists(link):
            os.symlink(self.folder, link)
        for name, out in (('folder', self.folder), ('folder with a slash', self.folder + '/'),
                          ('inside', os.path.join(self.folder, 'out')), ('deeper', os.path.join(self.folder, 'a', 'b')),
                          ('a link to folder', link), ('inside a link to folder', os.path.join(link, 'out')),
                          ('back into folder', os.path.join(self.base, 'x', '..', 'pub'))):
            with self.subTest(name):
                one_line(self, make(self.folder, out), 2, 'is FOLDER %s or inside it' % self.folder)
                self.assertEqual(tree(self.folder), before)

    def test_an_earlier_disk_is_replaced_whole(self):
        out = os.path.join(self.base, 'replaced')
        shutil.copytree(self.made, out)
        with open(os.path.join(out, 'KEEP.TXT'), 'wb') as f:
            f.write(b'keep')
        other = write_folder(os.path.join(self.base, 'other'), [('XYZ', 'TWO.TXT', b'two'), ('XYZ', 'THREE.TXT', b'3')])
        result = make(other, out)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(sorted(os.listdir(out)), ['KEEP.TXT', 'disk', 'install.img'])
        want = ['EXPLODE.EXE', 'INSTALL.BAT', 'INSTALL.EXE', 'README.TXT', 'THREE.CMP', 'TWO.CMP', 'WINPROBE.EXE', 'XYZ.EXE']
        self.assertEqual(sorted(os.listdir(os.path.join(out, 'disk'))), want)
        self.assertEqual(sorted(image_listing(os.path.join(out, 'install.img'))), want)

    def test_what_make_disk_did_not_write_stays(self):
        def note(out):
            with open(os.path.join(out, 'disk', 'MYNOTES.TXT'), 'wb') as f:
                f.write(b'mine')

        def edited(out):
            with open(os.path.join(out, 'disk', 'README.TXT'), 'ab') as f:
                f.write(b'my words\r\n')

        def hidden_on_the_image(out):
            image = os.path.join(out, 'install.img')
            mtools.run('mcopy', image, [os.path.join(self.folder, 'files.txt'), '::LIST.TXT'], check=True)
            mtools.run('mattrib', image, ['+h', '::LIST.TXT'], check=True)

        # (what is done to a copy of a made OUT, what the refusal names)
        cases = [
            ('a note in the disk folder', note, 'disk/MYNOTES.TXT is not a file of '),
            ('a file changed there', edited, 'disk/README.TXT differs from its copy on '),
            ('a folder in it', lambda out: os.mkdir(os.path.join(out, 'disk', 'SUB')), 'disk/SUB is not a file of '),
            ('a hidden file on the image only', hidden_on_the_image, 'install.img holds LIST.TXT, which '),
            ('no image', lambda out: os.remove(os.path.join(out, 'install.img')), 'disk is there without install.img'),
            ('no disk folder', lambda out: shutil.rmtree(os.path.join(out, 'disk')),
             'install.img is there without OUT/disk'),
            ('an image of our name that is none', lambda out: open(os.path.join(out, 'install.img'), 'wb').close(),
             'install.img is not a floppy image mtools reads'),
        ]
        for name, change, says in cases:
            with self.subTest(name):
                out = os.path.join(self.base, 'case')
                shutil.rmtree(out, ignore_errors=True)
                shutil.copytree(self.made, out)
                change(out)
                before = tree(out)
                one_line(self, make(self.folder, out), 1, says, 'make-disk.sh replaces only the disk it made there')
                self.assertEqual(tree(out), before)
        # The same copy untouched is replaced.
        shutil.rmtree(out)
        shutil.copytree(self.made, out)
        self.assertEqual(make(self.folder, out).returncode, 0)

    def test_a_refused_list_leaves_an_earlier_disk_as_it_was(self):
        out = os.path.join(self.base, 'kept')
        shutil.copytree(self.made, out)
        before = tree(out)
        bad = write_folder(os.path.join(self.base, 'bad'), [('WAVINST', 'A.WAV', b'RIFF'), ('WAVINST', 'a.wav', b'')])
        one_line(self, make(bad, out), 1, 'files.txt:2: a.wav is not a DOS 8.3 name')
        self.assertEqual(tree(out), before)


class KeptBuild(unittest.TestCase):
    """--build DIR: only a folder that is new, empty or an earlier --build's,
    and never one that holds FOLDER or OUT; and a disk made in it the same
    as one made afresh."""

    def test_folders_it_will_not_build_in(self):
        folder = write_folder(os.path.join(TMP, 'kept', 'pub'))
        theirs = os.path.join(TMP, 'kept', 'theirs')
        os.makedirs(theirs)
        with open(os.path.join(theirs, 'WORK.TXT'), 'wb') as f:
            f.write(b'work')
        for name, build, out, says in (
                ('a folder of someone else', theirs, 'o1', 'holds files that an earlier --build did not make'),
                ('a blank in its path', os.path.join(TMP, 'kept', 'a b'), 'o2', 'the build takes a folder whose path'),
                ('a file', os.path.join(theirs, 'WORK.TXT'), 'o3', 'is not a folder'),
                ('holding FOLDER', os.path.join(TMP, 'kept'), 'o4', 'FOLDER %s is inside --build' % folder),
                ('holding OUT', BUILD, os.path.join(BUILD, 'out'), 'is inside --build')):
            with self.subTest(name):
                result = subprocess.run([MAKE_DISK, '--build', build, folder, os.path.join(TMP, 'kept', out)],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                one_line(self, result, 2, says)
                self.assertFalse(os.path.exists(os.path.join(TMP, 'kept', out)))
        self.assertEqual(os.listdir(theirs), ['WORK.TXT'])
        self.assertFalse(os.path.exists(os.path.join(TMP, 'kept', 'a b')))

    def test_a_changed_file_is_packed_again(self):
        # The same name and size, an older date: what a date-driven build
        # would take as done.
        folder = write_folder(os.path.join(TMP, 'changed', 'pub'), [('ABC', 'ONE.TXT', b'first\r\n')])
        out = os.path.join(TMP, 'changed', 'out')
        self.assertEqual(make(folder, out).returncode, 0)
        one = os.path.join(folder, 'ONE.TXT')
        with open(one, 'wb') as f:
            f.write(b'again\r\n')
        os.utime(one, (1e9, 1e9))
        result = make(folder, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        back = os.path.join(TMP, 'changed', 'ONE.BACK')
        subprocess.run([os.path.join(BUILD, 'tools', 'cmppack'), 'unpack', os.path.join(out, 'disk', 'ONE.CMP'), back],
                       check=True)
        with open(back, 'rb') as f:
            self.assertEqual(f.read(), b'again\r\n')
        # The disk as a build of its own makes it, byte for byte.
        fresh = os.path.join(TMP, 'changed', 'fresh')
        self.assertEqual(make(folder, fresh, build=False).returncode, 0)
        self.assertEqual(tree(os.path.join(fresh, 'disk')), tree(os.path.join(out, 'disk')))


    def test_another_floppy_in_the_same_build(self):
        # The build is configured again for each format: the image is made
        # again in that format, and again in the first one after it.
        folder = write_folder(os.path.join(TMP, 'formats', 'pub'))
        out = os.path.join(TMP, 'formats', 'out')
        image = os.path.join(out, 'install.img')
        for disk in (1440, 720, 1440):
            with self.subTest(disk):
                result = make('--disk', str(disk), folder, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(os.path.getsize(image), disk * 1024)
                self.assertEqual(sorted(image_listing(image)), DISK_FILES)


class DiskTooSmall(unittest.TestCase):
    # Random bytes are stored: three files of a third of the disk's room each
    # and the programs are more than it holds; the third row is the first
    # that no longer fits (the small file, row 1, always does).
    SIZES = {1440: 500000, 360: 150000}

    def test_refused_at_the_first_row_that_does_not_fit(self):
        rng = random.Random(17)
        for disk, size in self.SIZES.items():
            with self.subTest(disk):
                folder = write_folder(os.path.join(TMP, 'too_big_%d' % disk, 'pub'),
                                      [('WAVINST', 'SMALL.WAV', bytes(rng.getrandbits(8) for _ in range(1000)))] +
                                      [('DATA', n, bytes(rng.getrandbits(8) for _ in range(size)))
                                       for n in ('ONE.BIN', 'TWO.BIN', 'THREE.BIN')])
                out = os.path.join(TMP, 'too_big_%d' % disk, 'out')
                result = make('--disk', str(disk), folder, out)
                err = result.stderr.decode()
                self.assertEqual(result.returncode, 1, err)
                self.assertEqual(err.count('\n'), 1, err)
                match = re.match(r'%s/files\.txt:4: THREE\.BIN \((\d+) bytes as THREE\.CMP\) does not fit on the'
                                 r' %s disk: (\d+) bytes too many at this row, (\d+) for the whole list\n\Z'
                                 % (re.escape(folder), re.escape(package_list.disk_format(disk).name)), err)
                self.assertTrue(match, err)
                self.assertEqual(match.group(2), match.group(3))
                self.assertFalse(os.path.exists(out))


if __name__ == '__main__':
    unittest.main()
