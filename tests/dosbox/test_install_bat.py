"""The install disk's INSTALL.BAT, as the build makes it for package/, in
DOSBox: under Windows (WINPROBE gives 1, here from WINDIR set by SET) it says
so in one line and installs nothing; in plain DOS it starts the list's
installers (WAVINST, then HLPINST) from the disk's drive, with that drive
current, for every spelling of its name and of its argument that its lines
know. The installers are stand-ins that print their name, the disk they are
on (they exist only there) and the drive that is current when they run, so
a line in the output proves which file ran and that the batch changed
drives. All cases share one DOSBox run."""

import os
import unittest

import dosbox_harness as h

WINDOWS_LINE = b'Windows is running. Leave Windows and run INSTALL again from plain DOS.\r\n'
FAILED_LINE = b'WINPROBE could not run: nothing has been installed.\r\n'
ENDED_LINE = b'INSTALL has ended. A file is installed only where EXPLODE said Expanded for it above.\r\n'
MAX_BATCH_LINE = 127  # COMMAND.COM reads at most this many characters of a batch line


INSTALLERS = h.package_list().programs(h.package_list().parse(os.path.join(h.source_dir(), 'package')))


def batch_path():
    return h.built('dist', 'disk', 'INSTALL.BAT')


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


def disk(letter, probe=None):
    # A file that lacks the MZ signature is loaded as a .COM whatever its
    # extension, so the stand-ins keep the names the batch uses.
    files = {'INSTALL.BAT': batch_path(),
             'WINPROBE.EXE': probe if probe is not None else h.dos_exe('WINPROBE.EXE')}
    for name in INSTALLERS:
        files[name + '.EXE'] = say_drive_com('%s on %s, current drive ' % (name, letter))
    return files


def installed(letter):
    # The batch ends each installer's last line (its key prompt) with an
    # empty echo, then says where to see what happened.
    return b''.join(('%s on %s, current drive %s\r\n\r\n' % (name, letter, letter)).encode('latin-1')
                    for name in INSTALLERS) + ENDED_LINE


# (name, lines before, how INSTALL is started, lines after, expected output).
# The batch runs under a child shell (COMMAND /C) so that its output and its
# programs' output can be captured: DOSBox does not redirect a CALL.
CASES = [
    ('FROMC', ['C:'], 'A:INSTALL', [], installed('A')),
    ('LOWER', ['C:'], 'a:install', [], installed('A')),
    ('ONA', ['A:', 'cd \\'], 'INSTALL', ['C:'], installed('A')),
    ('ONAEXT', ['A:', 'cd \\'], 'INSTALL.BAT', ['C:'], installed('A')),
    ('ROOTA', ['C:'], 'A:\\INSTALL', [], installed('A')),
    ('LROOTA', ['C:'], 'a:\\install', [], installed('A')),
    ('FROMCB', ['C:'], 'B:INSTALL', [], installed('B')),
    ('LOWERCB', ['C:'], 'b:install', [], installed('B')),
    ('ROOTB', ['C:'], 'B:\\INSTALL', [], installed('B')),
    ('LOWERB', ['C:'], 'b:\\install', [], installed('B')),
    ('ONB', ['B:', 'cd \\'], 'INSTALL', ['C:'], installed('B')),
    # The drive given as the argument, in each spelling the batch knows.
    ('GIVEN', ['C:'], 'A:INSTALL B:\\', [], installed('B')),
    ('GIVENLB', ['C:'], 'A:INSTALL b:\\', [], installed('B')),
    ('GIVENA', ['C:'], 'B:INSTALL A:\\', [], installed('A')),
    ('GIVENLA', ['C:'], 'B:INSTALL a:\\', [], installed('A')),
    ('WINA', ['C:', 'set WINDIR=C:\\WINDOWS'], 'A:INSTALL', ['set WINDIR='], WINDOWS_LINE),
    ('WINONA', ['A:', 'set WINDIR=C:\\WINDOWS'], 'INSTALL', ['set WINDIR=', 'C:'], WINDOWS_LINE),
    ('WINB', ['C:', 'set WINDIR=C:\\WINDOWS'], 'B:INSTALL', ['set WINDIR='], WINDOWS_LINE),
    # After SET WINDIR= the variable is gone again: plain DOS once more.
    ('AGAIN', ['C:'], 'A:INSTALL', [], installed('A')),
    ('PROBE3', ['D:'], 'INSTALL', ['C:'], FAILED_LINE),
]


class InstallBatInDosbox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        script = []
        for name, before, start, after, _ in CASES:
            script += before
            script.append('Z:\\COMMAND.COM /C %s > %s' % (start, h.stdout_file(name)))
            script += after
        cls.r = h.run_dos(
            drives={'A': h.Floppy(disk('A'), size=360),
                    'B': h.Floppy(disk('B'), size=720),
                    'C': {'WINDOWS\\WIN.INI': b''},
                    # A probe that cannot start ends with 3, like WINPROBE
                    # short of memory.
                    'D': disk('D', probe=exit_com(3))},
            cwd='C:\\', script=script, timeout=90)

    def test_each_start(self):
        for name, _, start, _, expected in CASES:
            with self.subTest(name, start=start):
                self.assertEqual(self.r.stdout(name), expected, self.r.describe())

    def test_the_disk_is_left_as_it_was(self):
        for letter in 'AB':
            with self.subTest(letter):
                self.assertEqual(sorted(self.r.files(letter)),
                                 sorted([n + '.EXE' for n in INSTALLERS] + ['INSTALL.BAT', 'WINPROBE.EXE']))


class InstallBatText(unittest.TestCase):
    def test_dos_line_ends_and_lengths(self):
        with open(batch_path(), 'rb') as f:
            data = f.read()
        self.assertTrue(data.endswith(b'\r\n'))
        lines = data.split(b'\r\n')[:-1]
        for number, line in enumerate(lines, 1):
            with self.subTest(line=number):
                self.assertNotIn(b'\n', line)
                self.assertNotIn(b'\r', line)
                self.assertLessEqual(len(line), MAX_BATCH_LINE)
                self.assertTrue(all(32 <= b < 127 for b in line), line)


if __name__ == '__main__':
    unittest.main()
