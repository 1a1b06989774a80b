"""The installers started from wherever the files are, with the real
EXPLODE and the install disk's files, and answers whose names only DOS
gives whole: each must put the files into the directory it names and
nowhere else. One DOSBox run (or a few) per class, so that ctest runs them
side by side."""

import os
import unittest

import dosbox_harness as h
from install_check import END_PROMPT, HELP, SOUNDS, Landing, drive_files, expanded, image, missing

GAVE_UP = b'\r\nNo directory was given: nothing was installed.\r\n'


def disk_files(under=''):
    """The install disk's files as {path on the drive: host path}, in the
    folder UNDER ('' for the root, 'SUB\\' for a subdirectory)."""
    folder = h.built('dist', 'disk')
    return dict((under + name, os.path.join(folder, name)) for name in sorted(os.listdir(folder)))


class StartedElsewhere(unittest.TestCase, Landing):
    """Where the plain command would miss EXPLODE or the sources: the
    commands name both by the program's own directory. PATH holds Z:\\ only,
    so nothing but that directory can lead to EXPLODE."""

    @staticmethod
    def cases():
        # name, drives, current directory, program typed, answer, source in
        # EXPLODE's line, where the files belong
        return [
            ('COPYONC', {'C': dict(disk_files('DISK\\'), **{'WIN31\\KEEP.TXT': b''})}, 'C:\\DISK', 'WAVINST',
             'C:\\WIN31', 'C:\\DISK\\', 'C:\\WIN31'),
            ('SUBFROMA', {'A': disk_files('SUB\\'), 'C': {'WINDOWS\\WIN.INI': b''}}, 'A:\\', 'A:\\SUB\\WAVINST',
             None, 'A:\\SUB\\', 'C:\\WINDOWS'),
            ('ATPROMPT', {'A': image(), 'C': {'WINDOWS\\WIN.INI': b''}}, 'C:\\', 'A:\\WAVINST', None, 'A:\\',
             'C:\\WINDOWS'),
        ]

    def test_each_start_installs_into_the_directory_it_names(self):
        for name, drives, cwd, program, answer, source, directory in self.cases():
            with self.subTest(name):
                before = drive_files(drives)
                stdin = (answer + '\r\n\r' if answer else '\r').encode('latin-1')
                r = h.run_dos(drives=drives, cwd=cwd, timeout=120,
                              script=['set PATH=Z:\\', h.run_line(program, name, stdin=stdin)])
                asked = missing('C:\\WINDOWS') if answer else b''
                self.assertEqual(r.stdout(name), asked + expanded(source, directory, SOUNDS) + END_PROMPT,
                                 r.describe())
                self.assertEqual(r.status(name), 13)
                self.assert_landed_only(r, before, directory, SOUNDS)


class AnswerOnTheSourceDrive(unittest.TestCase, Landing):
    def test_answer_on_the_source_drive_moves_its_directory_and_still_installs(self):
        # A:\SUB made current on A: by the directory test: A:NOW_WHAT.CMP
        # would name A:\SUB\NOW_WHAT.CMP, and EXPLODE is no longer in A:'s
        # current directory.
        drives = {'A': dict(disk_files(), **{'SUB\\KEEP.TXT': b''})}
        before = drive_files(drives)
        r = h.run_dos(drives=drives, cwd='A:\\', timeout=120,
                      script=['set PATH=Z:\\', h.run_line('WAVINST', 'SRC', stdin=b'A:\\SUB\r\n\r'),
                              'cd > ' + h.stdout_file('CD')])
        self.assertEqual(r.stdout('SRC'), missing('C:\\WINDOWS') + expanded('A:\\', 'A:\\SUB', SOUNDS) + END_PROMPT,
                         r.describe())
        self.assertEqual(r.stdout('CD'), b'A:\\SUB\r\n', 'the answer stays current on its drive')
        self.assert_landed_only(r, before, 'A:\\SUB', SOUNDS)


class NamesDosGives(unittest.TestCase, Landing):
    # C:'s current directory, 61 characters behind C:\, and the answer C:HH
    # below it: a directory of 67 characters, whose name 47h writes in 65
    # bytes, more than MS-DOS's 64 (DOSBox keeps up to 79 characters). Cut
    # to fit, it would name the sibling ...\H.
    DEEP = '\\'.join(c * 8 for c in 'ABCDEF') + '\\XXXXXXX'

    def test_root_answer_and_a_67_character_directory(self):
        target = 'C:\\' + self.DEEP + '\\HH'
        self.assertEqual(len(target), 67)
        drives = {'A': image(), 'C': {self.DEEP + '\\HH\\KEEP.TXT': b'', self.DEEP + '\\H\\KEEP.TXT': b''}}
        before = drive_files(drives)
        # The root as typed gets one backslash before each file's name (a
        # real MS-DOS refuses C:\\NOW_WHAT.WAV); C:HH is named whole, and
        # the source stays A:.
        r = h.run_dos(drives=drives, cwd='A:\\', timeout=120,
                      script=[h.run_line('WAVINST', 'ROOT', stdin=b'C:\\\r\n\r'),
                              'C:', 'cd \\' + self.DEEP, 'A:',
                              h.run_line('HLPINST', 'DEEP', stdin=b'C:HH\r\n\r')])
        self.assertEqual(r.stdout('ROOT'), missing('C:\\WINDOWS') + expanded('A:', 'C:', SOUNDS) + END_PROMPT,
                         r.describe())
        self.assertEqual(r.stdout('DEEP'), missing('C:\\WINDOWS') + expanded('A:', target, HELP) + END_PROMPT)
        landed = set(('%s\\HH\\%s' % (self.DEEP, n)).upper() for n in HELP)
        self.assert_landed_only(r, dict(before, C=before['C'] | landed), 'C:', SOUNDS)
        for name in HELP:
            self.assertEqual(r.read('%s\\%s' % (target, name)), h.package_bytes(name))


class EndlessInput(unittest.TestCase):
    def test_input_from_nul_ends_the_dialogue(self):
        # DOSBox's NUL device gives zero bytes for ever: the answer never
        # ends, so the installer takes it as the end of the input.
        r = h.run_dos(drives={'A': image(), 'C': {'KEEP.TXT': b''}}, cwd='A:\\', timeout=60,
                      script=['WAVINST < NUL > ' + h.stdout_file('FROMNUL'), h.record_status('FROMNUL')])
        self.assertEqual(r.stdout('FROMNUL'), missing('C:\\WINDOWS') + GAVE_UP, r.describe())
        self.assertEqual(r.status('FROMNUL'), 3)
        self.assertEqual(set(r.files('C')), {'KEEP.TXT'})


if __name__ == '__main__':
    unittest.main()
