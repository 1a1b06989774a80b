"""Hostile input on DOS: the installer's answers full of control characters,
an answer of 10,000 characters, input that ends in the middle of a line, and
answers that the command interpreter would read as a redirection or a pipe;
EXPLODE given .CMP files of random bytes, with a header claiming a huge
length, and cut at every eighth. A stand-in EXPLODE (a batch file on the
PATH) records the two arguments of every command it gets."""

import os
import random
import subprocess
import tempfile
import unittest

import dosbox_harness as h

ROWS = [name[:-4] for name in h.payload('WAVINST')]  # the sound table's base names
END_PROMPT = b'Press any key to continue...'
PROMPT = b'Enter desired directory name: '
GAVE_UP = b'\r\nNo directory was given: nothing was installed.\r\n'
STAND_IN = b'@echo off\r\necho %1 %2>> C:\\EXPLODE.LOG\r\n'
OLD = b'the old file\r\n'


def missing(directory):
    return b'\x07Directory ' + directory + b' does not exist\r\n' + PROMPT


def progress():
    return b''.join(r.encode() + b'.WAV\r\n' for r in ROWS)


def commands(directory):
    # A:\WAVINST at C:\>: the sources by the program's directory.
    return b''.join(b'A:\\%s.CMP %s\\%s.WAV\r\n' % (r.encode(), directory, r.encode()) for r in ROWS)


def installer_drives():
    # C:\WINDOWS is missing, so every run begins with the dialogue; C:\WIN is
    # the directory a good answer names.
    return {'A': h.Floppy({'WAVINST.EXE': h.dos_exe('WAVINST.EXE')}),
            'C': {'BIN\\EXPLODE.BAT': STAND_IN, 'WIN\\KEEP.TXT': b'', 'IN.TXT': b'C:\\WIN\r\n'}}


def install(name, answers):
    return h.run_line('A:\\WAVINST', name, stdin=answers)


class HostileAnswers(unittest.TestCase):
    def test_redirection_pipe_and_wildcard_characters_are_refused(self):
        # Each answer names a directory that exists in front of the special
        # character; the interpreter would run EXPLODE with its output sent
        # to C:\PWNED.TXT, its input from C:\IN.TXT, or a second command.
        # DOSBox's 3Bh takes a name with wildcards as the first directory
        # that matches (C:\WIN here): refused all the same.
        hostile = [b'C:\\WIN>C:\\PWNED.TXT', b'C:\\WIN>>C:\\PWNED.TXT', b'C:\\WIN<C:\\IN.TXT',
                   b'C:\\WIN|ECHO PWNED>C:\\PWNED.TXT', b'C:\\WINDOWS>C:\\PWNED.TXT', b'C:\\WI?', b'C:\\W*']
        answers = b''.join(a + b'\r\n' for a in hostile) + b'C:\\WIN\r\na'
        r = h.run_dos(drives=installer_drives(), cwd='C:\\',
                      script=['set PATH=Z:\\;C:\\BIN', install('PIPE', answers)], timeout=90)
        expected = missing(b'C:\\WINDOWS') + b''.join(missing(a) for a in hostile) + progress() + END_PROMPT
        self.assertEqual(r.stdout('PIPE'), expected, r.describe())
        self.assertFalse(r.exists('C:\\PWNED.TXT'), 'a redirection reached the command interpreter')
        self.assertEqual(r.read('C:\\EXPLODE.LOG'), commands(b'C:\\WIN'))
        self.assertEqual(r.status('PIPE'), 97)

    def test_control_characters_ten_thousand_characters_and_a_cut_last_line(self):
        # Every control character but LF, CR and Ctrl-Z (which end a line or
        # the input); the message shows the answer as typed.
        controls = bytes(c for c in range(1, 32) if c not in (10, 13, 26))
        long_answer = b'C:\\' + b'L' * 9997
        r = h.run_dos(drives=installer_drives(), cwd='C:\\',
                      script=['set PATH=Z:\\;C:\\BIN',
                              install('CTRL', b'C:\\W' + controls + b'\r\nC:\\WIN\r\na'),
                              install('LONG', long_answer + b'\r\nC:\\WIN\r\nb'),
                              install('CUT', b'C:\\NOPE\r\nC:\\WI')],
                      timeout=120)
        self.assertEqual(r.stdout('CTRL'), missing(b'C:\\WINDOWS') + missing(b'C:\\W' + controls) + progress()
                         + END_PROMPT, r.describe())
        self.assertEqual(r.status('CTRL'), 97)
        # Only the first 127 characters are tested; the rest of that line is
        # dropped and the next answer is the next line.
        self.assertEqual(r.stdout('LONG'), missing(b'C:\\WINDOWS') + missing(long_answer[:127]) + progress()
                         + END_PROMPT, r.describe())
        self.assertEqual(r.status('LONG'), 98)
        # A last line without its line end is still an answer; then the input
        # is over, and the installer gives up with status 3, running nothing.
        self.assertEqual(r.stdout('CUT'), missing(b'C:\\WINDOWS') + missing(b'C:\\NOPE') + missing(b'C:\\WI')
                         + GAVE_UP, r.describe())
        self.assertEqual(r.status('CUT'), 3)
        self.assertEqual(r.read('C:\\EXPLODE.LOG'), commands(b'C:\\WIN') * 2)


def cmppack():
    return h.built('tools', 'cmppack')


def packed(data):
    with tempfile.TemporaryDirectory() as folder:
        source, target = os.path.join(folder, 'IN'), os.path.join(folder, 'OUT')
        with open(source, 'wb') as f:
            f.write(data)
        subprocess.run([cmppack(), 'pack', source, target], check=True, stdout=subprocess.DEVNULL)
        with open(target, 'rb') as f:
            return f.read()


def with_length(cmp, length):
    b = bytearray(cmp)
    b[3:6] = length.to_bytes(3, 'little')
    return bytes(b)


class HostileCmp(unittest.TestCase):
    def test_random_huge_and_cut_files_fail_and_leave_nothing(self):
        good = packed(h.package_bytes('BUZZER.WAV'))
        noise = random.Random(1994)
        files = {
            'RANDOM': bytes(noise.randrange(256) for _ in range(3000)),
            'SIGRAND': b'CM\x31' + bytes(noise.randrange(256) for _ in range(3000)),
            'HUGE': with_length(good, 0xFFFFFF),
            'HUGE2': with_length(good, 0x7FFFFF),
        }
        for eighth in range(1, 8):
            files['CUT%d' % eighth] = good[:len(good) * eighth // 8]
        drive_c = {'CMP\\%s.CMP' % name: data for name, data in files.items()}
        drive_c['OUT\\OLD.WAV'] = OLD
        # Each file once over an old destination and once into a new one.
        script = []
        for name in files:
            script.append(h.run_line('A:\\EXPLODE C:\\CMP\\%s.CMP C:\\OUT\\OLD.WAV' % name, 'O' + name))
            script.append(h.run_line('A:\\EXPLODE C:\\CMP\\%s.CMP C:\\OUT\\N%s.WAV' % (name, name[:6]), 'N' + name))
        r = h.run_dos(drives={'A': {'EXPLODE.EXE': h.dos_exe('EXPLODE.EXE')}, 'C': drive_c},
                      cwd='C:\\', script=script, timeout=240)
        for name in files:
            with self.subTest(name):
                for run in ('O' + name, 'N' + name):
                    self.assertIn(r.status(run), (4, 5), run + r.describe())
                    self.assertTrue(r.stdout(run).startswith(b'EXPLODE: C:\\CMP\\' + name.encode() + b'.CMP: '),
                                    r.stdout(run))
                self.assertFalse(r.exists('C:\\OUT\\N%s.WAV' % name[:6]), 'a half-written destination')
        self.assertEqual(r.read('C:\\OUT\\OLD.WAV'), OLD)
        self.assertEqual([f for f in r.files('C') if f.endswith('.$$$')], [])
        self.assertEqual(sorted(r.files('C')), sorted(drive_c), 'files were left behind')


if __name__ == '__main__':
    unittest.main()
