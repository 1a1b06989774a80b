"""The install disk's INSTALL.BAT in DOSBox: under Windows (WINPROBE gives
1, here from WINDIR set by SET) it says so in one line and installs nothing;
in plain DOS it starts WAVINST and then HLPINST from the disk's drive. The
installers are stand-ins that print their name and the disk they are on, and
exist only on that disk, so a line in the output proves which file ran. All
cases share one DOSBox run."""

import os
import unittest

import dosbox_harness as h

WINDOWS_LINE = b'Windows is running. Leave Windows and run INSTALL again from plain DOS.\r\n'
FAILED_LINE = b'WINPROBE could not run: nothing has been installed.\r\n'
ENDED_LINE = b'INSTALL has ended. A file is installed only where EXPLODE said Expanded for it above.\r\n'
MAX_BATCH_LINE = 127  # COMMAND.COM reads at most this many characters of a batch line


def batch_path():
    return os.path.join(h.source_dir(), 'disk', 'INSTALL.BAT')


def say_com(text):
    # INT 21h AH=09h prints the '$'-ended text behind the code, then
    # AX=4C00h ends with status 0.
    message = (text + '\r\n$').encode('latin-1')
    code = bytes([0xB4, 0x09, 0xBA, 0x0C, 0x01, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21])
    return code + message


def exit_com(status):
    return bytes([0xB8, status, 0x4C, 0xCD, 0x21])


def disk(letter, probe=None):
    # A file that lacks the MZ signature is loaded as a .COM whatever its
    # extension, so the stand-ins keep the names the batch uses.
    return {'INSTALL.BAT': batch_path(),
            'WINPROBE.EXE': probe if probe is not None else h.dos_exe('WINPROBE.EXE'),
            'WAVINST.EXE': say_com('WAVINST on ' + letter),
            'HLPINST.EXE': say_com('HLPINST on ' + letter)}


def installed(letter):
    # The batch ends each installer's last line (its key prompt) with an
    # empty echo, then says where to see what happened.
    return ('WAVINST on %s\r\n\r\nHLPINST on %s\r\n\r\n' % (letter, letter)).encode('latin-1') + ENDED_LINE


# (name, lines before, how INSTALL is started, lines after, expected output).
# The batch runs under a child shell (COMMAND /C) so that its output and its
# programs' output can be captured: DOSBox does not redirect a CALL.
CASES = [
    ('FROMC', ['C:'], 'A:INSTALL', [], installed('A')),
    ('LOWER', ['C:'], 'a:install', [], installed('A')),
    ('ONA', ['A:', 'cd \\'], 'INSTALL', ['C:'], installed('A')),
    ('ONAEXT', ['A:', 'cd \\'], 'INSTALL.BAT', ['C:'], installed('A')),
    ('ROOTA', ['C:'], 'A:\\INSTALL', [], installed('A')),
    ('FROMCB', ['C:'], 'B:INSTALL', [], installed('B')),
    ('ROOTB', ['C:'], 'B:\\INSTALL', [], installed('B')),
    ('LOWERB', ['C:'], 'b:\\install', [], installed('B')),
    ('ONB', ['B:', 'cd \\'], 'INSTALL', ['C:'], installed('B')),
    ('GIVEN', ['C:'], 'A:INSTALL B:\\', [], installed('B')),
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
                                 ['HLPINST.EXE', 'INSTALL.BAT', 'WAVINST.EXE', 'WINPROBE.EXE'])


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
