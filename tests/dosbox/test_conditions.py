"""The installer on DOS under conditions only DOS itself shows: unpack
commands of exactly 123 characters and a typed name that would make them
longer, DOS 2.x (no program path, so no source drive), COMSPEC unset, and
the install disk on D:. One DOSBox run
per class, so that ctest runs them side by side."""

import os
import shutil
import tempfile
import unittest

import dosbox_harness as h
from install_check import END_PROMPT, HELP, SOUNDS, Landing, drive_files, expanded, image, missing

ROWS = [name[:-4] for name in SOUNDS]
LONGEST = max(len(row) for row in ROWS)


def command(row, directory):
    return 'EXPLODE A:%s.CMP %s\\%s.WAV' % (row, directory, row)


def directory_for(length):
    """The directory that makes the longest rows' commands length characters."""
    return long_name(length - len(command('', '')) - 2 * LONGEST)


def disk_folder():
    return h.built('dist', 'disk')


def long_name(length):
    """A full directory name of exactly length characters."""
    name = 'C:'
    while len(name) < length:
        name += '\\' + 'LONGNAME'[:min(8, length - len(name) - 1)]
    return name[:length]


def tails(log):
    """The command tails ARGREC recorded, without the blank DOS leaves in
    front and the CR behind."""
    out = []
    for line in log.decode('latin-1').split('\r\n'):
        if line.startswith('TAIL '):
            text = line.split('[', 1)[1].rsplit(']', 1)[0]
            out.append(text.replace('%0D', '').lstrip(' '))
    return out


class LongCommands(unittest.TestCase):
    def test_123_characters_run_and_a_longer_typed_name_gives_way_to_dos_s(self):
        # Started as A:\WAVINST at A:\ (the plain commands), a directory that
        # makes the longest row's command 123 characters long, the most that
        # run_command hands on, runs as typed; one character more would make
        # it 124, so the commands name the directory by the name DOS gives for
        # it and every row runs. DOSBox refuses names of 80 characters or
        # more in the directory test itself, so LONGDIR lets them pass (making
        # nothing current: DOS's name is then C:\'s); ARGREC, found as
        # EXPLODE, records what reached it.
        short, over = directory_for(123), directory_for(124)
        r = h.run_dos(
            drives={'A': h.Floppy({'WAVINST.EXE': h.dos_exe('WAVINST.EXE')}),
                    'C': {'BIN\\EXPLODE.EXE': h.dos_exe('ARGREC.EXE'), 'BIN\\LONGDIR.EXE': h.dos_exe('LONGDIR.EXE')}},
            cwd='A:\\',
            script=['set PATH=Z:\\;C:\\BIN', 'set ARGLOG=C:\\ARGS.LOG',
                    h.run_line('C:\\BIN\\LONGDIR', 'RESIDENT'),
                    h.run_line('A:\\WAVINST', 'AT123', stdin=(short + '\r\na').encode()),
                    'set ARGLOG=C:\\ARGS124.LOG',
                    h.run_line('A:\\WAVINST', 'AT124', stdin=(over + '\r\na').encode())],
            timeout=90)
        self.assertEqual(r.status('RESIDENT'), 0, r.describe())
        commands = ['EXPLODE ' + t for t in tails(r.read('C:\\ARGS.LOG'))]
        self.assertEqual(commands, [command(row, short) for row in ROWS], r.describe())
        self.assertEqual(max(len(c) for c in commands), 123)
        self.assertEqual(len(command(ROWS[[len(row) for row in ROWS].index(LONGEST)], over)), 124)
        commands = ['EXPLODE ' + t for t in tails(r.read('C:\\ARGS124.LOG'))]
        self.assertEqual(commands, [command(row, 'C:') for row in ROWS])
        for name in ('AT123', 'AT124'):
            with self.subTest(name):
                out = r.stdout(name)
                self.assertTrue(out.startswith(missing('C:\\WINDOWS') + SOUNDS[0].encode() + b'\r\n'), out)
                self.assertNotIn(b'not installed', out)
                self.assertTrue(out.endswith(END_PROMPT), out)
                self.assertEqual(r.status(name), ord('a'))


class OldDos(unittest.TestCase, Landing):
    def test_dos_2_has_no_program_path_so_sources_come_from_the_current_directory(self):
        # Before DOS 3.0 a program does not learn its own path: the source
        # names carry no drive and are looked up in the current directory,
        # here the disk's, where the command interpreter also finds EXPLODE.
        drives = {'A': image(), 'C': {'WINDOWS\\WIN.INI': b''}}
        before = drive_files(drives)
        r = h.run_dos(drives=drives, cwd='A:\\',
                      script=['ver set 2 11', 'ver > ' + h.stdout_file('VER'),
                              h.run_line('WAVINST', 'WAV', stdin=b'\r'),
                              h.run_line('HLPINST', 'HLP', stdin=b'\r'), 'ver set 5 0'],
                      timeout=120)
        self.assertIn(b'Reported DOS version 2.11', r.stdout('VER'), r.describe())
        self.assertEqual(r.stdout('WAV'), expanded('', 'C:\\WINDOWS', SOUNDS) + END_PROMPT, r.describe())
        self.assertEqual(r.stdout('HLP'), expanded('', 'C:\\WINDOWS', HELP) + END_PROMPT)
        self.assertEqual((r.status('WAV'), r.status('HLP')), (13, 13))
        self.assert_landed_only(r, before, 'C:\\WINDOWS', SOUNDS + HELP)


class NoComspec(unittest.TestCase):
    def test_comspec_unset_runs_nothing_says_so_and_still_ends_with_the_key(self):
        drives = {'A': image(), 'C': {'WINDOWS\\WIN.INI': b''}}
        before = drive_files(drives)
        # COMSPEC unset, naming a missing file, naming a directory.
        r = h.run_dos(drives=drives, cwd='A:\\',
                      script=['set COMSPEC=', 'set > ' + h.stdout_file('ENV'),
                              h.run_line('WAVINST', 'WAV', stdin=b'q'),
                              'set COMSPEC=C:\\NOPE.COM', h.run_line('WAVINST', 'MISSING', stdin=b'm'),
                              'set COMSPEC=C:\\WINDOWS', h.run_line('WAVINST', 'DIR', stdin=b'd'),
                              'set COMSPEC=Z:\\COMMAND.COM'],
                      timeout=60)
        self.assertNotIn(b'COMSPEC', r.stdout('ENV'), r.describe())
        # One line for each row that could not run, naming its file and why.
        for name, key in (('WAV', 'q'), ('MISSING', 'm'), ('DIR', 'd')):
            with self.subTest(name):
                self.assertEqual(r.stdout(name), b''.join(n.encode() + b'\r\n' + n.encode()
                                                          + b' not installed: no command interpreter\r\n'
                                                          for n in SOUNDS) + END_PROMPT, r.describe())
                self.assertEqual(r.status(name), ord(key))
        for drive, files in before.items():
            self.assertEqual(set(r.files(drive)), files, drive)


class SourceOnD(unittest.TestCase, Landing):
    def test_disk_on_d_installs_from_d(self):
        # The user on C:\ starts D:\WAVINST: the commands name EXPLODE and
        # every source by the program's directory, D:\, so no PATH to D: is
        # needed.
        with tempfile.TemporaryDirectory() as tmp:
            disk = os.path.join(tmp, 'disk')
            shutil.copytree(disk_folder(), disk)
            drives = {'C': {'WINDOWS\\WIN.INI': b''}, 'D': disk}
            before = drive_files(drives)
            r = h.run_dos(drives=drives, cwd='C:\\',
                          script=['set PATH=Z:\\', h.run_line('D:\\WAVINST', 'WAV', stdin=b'\r'),
                                  h.run_line('D:\\HLPINST', 'HLP', stdin=b'\r')],
                          timeout=120)
        self.assertEqual(r.stdout('WAV'), expanded('D:\\', 'C:\\WINDOWS', SOUNDS) + END_PROMPT, r.describe())
        self.assertEqual(r.stdout('HLP'), expanded('D:\\', 'C:\\WINDOWS', HELP) + END_PROMPT)
        self.assert_landed_only(r, before, 'C:\\WINDOWS', SOUNDS + HELP)


if __name__ == '__main__':
    unittest.main()
