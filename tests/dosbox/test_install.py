"""INSTALL.EXE, the disk's one command, in DOSBox: however and wherever it
is started (B: typed in any case, with or without .EXE, a copy on D: or in
C:\\DISK started there, the disk's own directory, the current directory
holding older programs of the same names), it runs the disk's own WINPROBE
and installers, with the disk's drive current while they run and the
user's drive current again at the end. Stand-ins for the installers print
their name, the disk they are on (they exist only there) and the current
drive, so a line proves which file ran; one real install per class shows
the files landing byte for byte."""

import os
import re
import unittest

import dosbox_harness as h
from install_check import END_PROMPT, ENDED, HELP, SOUNDS, Landing, drive_files, expanded

WINDOWS_LINE = b'Windows is running. Leave Windows and run INSTALL again from plain DOS.\r\n'
FAILED_LINE = b'WINPROBE could not run: nothing has been installed.\r\n'
SAY_INSTALL = b'Type INSTALL, without .BAT, to install from this disk.\r\n'

INSTALLERS = h.package_list().programs(h.package_list().parse(os.path.join(h.source_dir(), 'package')))


def say_com(text):
    # INT 21h AH=09h prints the '$'-ended text behind the code, then
    # AX=4C00h ends with status 0.
    message = (text + '\r\n$').encode('latin-1')
    code = bytes([0xB4, 0x09, 0xBA, 0x0C, 0x01, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21])
    return code + message


def say_drive_com(text):
    # INT 21h AH=19h gives the current drive (0 is A:); its letter goes into
    # the text at the '?', which AH=09h then prints.
    message = (text + '?\r\n$').encode('latin-1')
    at = 0x100 + 21 + len(text)
    code = bytes([0xB4, 0x19, 0xCD, 0x21, 0x04, 0x41, 0xA2, at & 0xFF, at >> 8,
                  0xB4, 0x09, 0xBA, 0x15, 0x01, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21])
    assert len(code) == 21
    return code + message


def exit_com(status):
    return bytes([0xB8, status, 0x4C, 0xCD, 0x21])


def stand_in_disk(where, probe=None):
    # A file that lacks the MZ signature is loaded as a .COM whatever its
    # extension, so the stand-ins keep the installers' names.
    files = {'INSTALL.EXE': h.dos_exe('INSTALL.EXE'), 'INSTALL.BAT': h.built('dist', 'disk', 'INSTALL.BAT'),
             'WINPROBE.EXE': probe if probe is not None else h.dos_exe('WINPROBE.EXE')}
    for name in INSTALLERS:
        files[name + '.EXE'] = say_drive_com('%s on %s, current drive ' % (name, where))
    return files


def installed(where, drive):
    # INSTALL ends each installer's last line (its key prompt) with a line
    # end of its own.
    return b''.join(('%s on %s, current drive %s\r\n\r\n' % (name, where, drive)).encode('latin-1')
                    for name in INSTALLERS) + ENDED


def real_disk():
    """The install disk's files as the build makes them."""
    folder = h.built('dist', 'disk')
    return dict((name, os.path.join(folder, name)) for name in os.listdir(folder))


# (name, lines before, how INSTALL is started, lines after, expected output).
# Each runs under a child shell (COMMAND /C) so that its output can be
# captured; the line after it writes the current drive's letter into a file
# on that drive's current directory, which shows where the user was left.
CASES = [
    ('ROOTB', ['C:'], 'B:\\INSTALL', installed('B', 'B')),
    ('LROOTB', ['C:'], 'b:\\INSTALL', installed('B', 'B')),
    ('LOWERB', ['C:'], 'B:\\install', installed('B', 'B')),
    ('MIXEDB', ['C:'], 'b:\\Install', installed('B', 'B')),
    ('WITHEXE', ['C:'], 'B:\\INSTALL.EXE', installed('B', 'B')),
    ('FROMCB', ['C:'], 'B:INSTALL', installed('B', 'B')),
    ('ONB', ['B:', 'cd \\'], 'INSTALL', installed('B', 'B')),
    ('ROOTA', ['C:'], 'A:\\INSTALL', installed('A', 'A')),
    # A copy on another drive, and one in C:\DISK started there: its
    # installers are named by that directory.
    ('COPYD', ['C:'], 'D:\\INSTALL', installed('D', 'D')),
    ('DISKC', ['C:', 'cd \\DISK'], 'INSTALL', installed('C\\DISK', 'C')),
    # INSTALL.BAT typed in full: a batch cannot tell where it was started
    # from, so it only names the command to type.
    ('BATB', ['C:'], 'B:\\INSTALL.BAT', SAY_INSTALL),
    ('BATONB', ['B:', 'cd \\'], 'install.bat', SAY_INSTALL),
    ('WINB', ['C:', 'set WINDIR=C:\\WINDOWS'], 'B:\\INSTALL', WINDOWS_LINE),
    ('PROBE3', ['C:', 'set WINDIR='], 'E:\\INSTALL', FAILED_LINE),
]


class FromAnywhere(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        script = []
        for number, (name, before, start, _) in enumerate(CASES):
            script += before
            script.append('Z:\\COMMAND.COM /C %s > %s' % (start, h.stdout_file(name)))
            # Where the user is now: a file on the current drive.
            script.append('echo %s> LEFT%d.TXT' % (name, number))
            script.append('C:')
            script.append('cd \\')
        disk_c = dict(('DISK\\' + k, v) for k, v in stand_in_disk('C\\DISK').items())
        # The current directory holds older programs of the disk's names,
        # which INSTALL must not start.
        disk_c.update({'WINPROBE.EXE': exit_com(1), 'WINDOWS\\WIN.INI': b''})
        disk_c.update(dict((n + '.EXE', say_com('STALE ' + n)) for n in INSTALLERS))
        cls.r = h.run_dos(
            drives={'A': h.Floppy(stand_in_disk('A'), size=360),
                    'B': h.Floppy(stand_in_disk('B'), size=720),
                    'C': disk_c,
                    'D': stand_in_disk('D'),
                    # A probe that cannot start ends with 3, like WINPROBE
                    # short of memory.
                    'E': stand_in_disk('E', probe=exit_com(3))},
            cwd='C:\\', script=script, timeout=120)

    def test_each_start(self):
        for name, _, start, expected in CASES:
            with self.subTest(name, start=start):
                self.assertEqual(self.r.stdout(name), expected, self.r.describe())

    def test_the_user_is_left_on_the_drive_started_from(self):
        for number, (name, before, start, _) in enumerate(CASES):
            with self.subTest(name, start=start):
                drive = before[0][0] if before[0].endswith(':') else 'C'
                where = '%s:\\%sLEFT%d.TXT' % (drive, 'DISK\\' if 'cd \\DISK' in before else '', number)
                self.assertEqual(self.r.read(where), name.encode() + b'\r\n', self.r.describe())


class RealInstallFromB(unittest.TestCase, Landing):
    def test_typed_in_lower_case_at_c_everything_lands(self):
        drives = {'B': h.Floppy(real_disk()), 'C': {'WINDOWS\\WIN.INI': b''}}
        before = drive_files({'C': drives['C']})
        # One Enter for each installer's key; INSTALL itself reads nothing.
        r = h.run_dos(drives=drives, cwd='C:\\',
                      script=[h.run_line('b:\\install', 'INST', stdin=b'\r\r')], timeout=120)
        self.assertEqual(r.stdout('INST'), expanded('B:', 'C:\\WINDOWS', SOUNDS) + END_PROMPT + b'\r\n'
                         + expanded('B:', 'C:\\WINDOWS', HELP) + END_PROMPT + b'\r\n' + ENDED,
                         r.describe())
        self.assertEqual(r.status('INST'), 0)
        self.assert_landed_only(r, before, 'C:\\WINDOWS', SOUNDS + HELP)


class RealInstallFromACopy(unittest.TestCase, Landing):
    def test_from_c_disk_started_there_both_installers_run(self):
        # WAVINST makes C:\WINDOWS current on C:, the current drive: HLPINST
        # must still be found, by INSTALL's own directory.
        disk = dict(('DISK\\' + k, v) for k, v in real_disk().items())
        disk['WINDOWS\\WIN.INI'] = b''
        drives = {'C': disk}
        before = drive_files(drives)
        r = h.run_dos(drives=drives, cwd='C:\\DISK',
                      script=[h.run_line('INSTALL', 'INST', stdin=b'\r\r')], timeout=120)
        self.assertEqual(r.status('INST'), 0, r.describe())
        self.assertTrue(r.stdout('INST').endswith(ENDED), r.describe())
        self.assert_landed_only(r, before, 'C:\\WINDOWS', SOUNDS + HELP)


MEM_FREE = re.compile(rb'(\d+) Kb free conventional memory')
# The free memory looked at, in KB as DOSBox's MEM counts it at the prompt:
# from too little for INSTALL, an installer and EXPLODE to enough for all.
LOW_KB, HIGH_KB, STEP_KB = 120, 240, 4
SHORT = (b'not installed: not enough memory for EXPLODE', b'not installed: not enough memory for the command',
         b'EXPLODE: not enough memory', b'not enough memory (it needs', b'could not run, for lack of memory')


class InstallMemory(unittest.TestCase):
    def test_the_free_memory_a_whole_install_needs(self):
        # Each run installs into a directory of its own, so that what each
        # left can be read at the end.
        free = h.run_dos(drives={'C': None}, cwd='C:\\', script=['mem > ' + h.stdout_file('MEM')], timeout=60)
        total = int(MEM_FREE.search(free.stdout('MEM')).group(1))
        runs = list(range(LOW_KB, HIGH_KB + 1, STEP_KB))
        script, drive_c = [], {}
        for kb in runs:
            directory = 'W%d' % kb
            drive_c[directory + '\\KEEP'] = b''
            answer = ('C:\\%s\r\n\r' % directory).encode()
            script += ['loadfix -%d > NUL' % (total - kb), 'mem > ' + h.stdout_file('M%d' % kb),
                       h.run_line('Z:\\COMMAND.COM /C A:\\INSTALL', 'R%d' % kb, stdin=answer * 2),
                       'loadfix -f > NUL']
        r = h.run_dos(drives={'A': h.Floppy(real_disk()), 'C': drive_c}, cwd='C:\\', script=script, timeout=300)
        installed = []
        for kb in runs:
            with self.subTest(kb=kb):
                said = r.stdout('R%d' % kb)
                mem = int(MEM_FREE.search(r.stdout('M%d' % kb)).group(1))
                landed = [n for n in SOUNDS + HELP if r.exists('C:\\W%d\\%s' % (kb, n))]
                # Every run ends, and a row short of memory says so.
                self.assertTrue(said.endswith(ENDED), said)
                if len(landed) == len(SOUNDS + HELP):
                    for n in landed:
                        self.assertEqual(r.read('C:\\W%d\\%s' % (kb, n)), h.package_bytes(n))
                    installed.append(mem)
                else:
                    self.assertTrue(any(s in said for s in SHORT), said)
                    self.assertFalse(installed, 'short at %d KB after a whole install with less' % mem)
        self.assertTrue(installed, 'no run installed everything')
        self.assertLess(min(installed), HIGH_KB, 'the range looked at never fell short')
        print('free memory a whole install needs (KB, as MEM counts it at the prompt, in steps of %d): %d'
              % (STEP_KB, min(installed)))


if __name__ == '__main__':
    unittest.main()
