"""WAVINST.EXE and HLPINST.EXE on DOS: the dialogue, the unpack commands as
the command interpreter passes them on, the directory left current and the
exit status. A stand-in EXPLODE (a batch file on the PATH) records the two
arguments of every command it is given. Started as A:\\WAVINST at the C:\\>
prompt, the sources are named by the program's directory (A:\\); a typed
name that ends in a backslash gets no second one."""

import unittest

import dosbox_harness as h

ROWS = [name[:-4] for name in h.payload('WAVINST')]  # the sound table's base names
END_PROMPT = b'Press any key to continue...'
PROMPT = b'Enter desired directory name: '

# Records "source destination" per call, then says it ran.
STAND_IN = b'@echo off\r\necho %1 %2>> C:\\EXPLODE.LOG\r\n'


def missing(directory):
    return b'\x07Directory ' + directory + b' does not exist\r\n' + PROMPT


def progress(rows, ext=b'WAV'):
    return b''.join(r.encode() + b'.' + ext + b'\r\n' for r in rows)


def commands(drive, directory, rows, ext='WAV'):
    return ''.join('%s%s.CMP %s\\%s.%s\r\n' % (drive, r, directory, r, ext) for r in rows).encode()


def disk():
    return h.Floppy({'WAVINST.EXE': h.dos_exe('WAVINST.EXE'), 'HLPINST.EXE': h.dos_exe('HLPINST.EXE')})


def setup_lines():
    return ['set PATH=Z:\\;C:\\BIN']


class Installer(unittest.TestCase):
    def test_windows_present_no_question_five_commands(self):
        r = h.run_dos(
            drives={'A': disk(), 'C': {'WINDOWS\\WIN.INI': b'', 'BIN\\EXPLODE.BAT': STAND_IN}},
            cwd='C:\\',
            script=setup_lines() + [h.run_line('A:\\WAVINST', 'INST', stdin=b'a'), 'cd > ' + h.stdout_file('CD')])
        self.assertEqual(r.stdout('INST'), progress(ROWS) + END_PROMPT, r.describe())
        self.assertEqual(r.read('C:\\EXPLODE.LOG'), commands('A:\\', 'C:\\WINDOWS', ROWS))
        self.assertEqual(r.status('INST'), 97)
        self.assertEqual(r.stdout('CD'), b'C:\\WINDOWS\r\n', 'target stays current after exit')

    def test_dialogue_retries_until_a_directory_passes(self):
        answers = b'C:\\NOPE\r\n\r\nD:\\WIN\r\n\x1b'
        r = h.run_dos(
            drives={'A': disk(), 'C': {'BIN\\EXPLODE.BAT': STAND_IN}, 'D': {'WIN\\KEEP.TXT': b''}},
            cwd='C:\\',
            script=setup_lines() + [h.run_line('A:\\WAVINST', 'INST', stdin=answers),
                                    'D:', 'cd > ' + h.stdout_file('CDD'), 'C:', 'cd > ' + h.stdout_file('CDC')])
        expected = missing(b'C:\\WINDOWS') + missing(b'C:\\NOPE') + missing(b'') + progress(ROWS) + END_PROMPT
        self.assertEqual(r.stdout('INST'), expected, r.describe())
        self.assertEqual(r.read('C:\\EXPLODE.LOG'), commands('A:\\', 'D:\\WIN', ROWS))
        self.assertEqual(r.status('INST'), 27)
        self.assertEqual(r.stdout('CDD'), b'D:\\WIN\r\n')
        self.assertEqual(r.stdout('CDC'), b'C:\\\r\n', 'the current drive and its directory stay')

    def test_relative_answer_and_trailing_backslash(self):
        r = h.run_dos(
            drives={'A': disk(), 'C': {'BIN\\EXPLODE.BAT': STAND_IN, 'WIN\\KEEP.TXT': b''},
                    'D': {'W\\KEEP.TXT': b''}},
            cwd='C:\\',
            script=setup_lines() + [h.run_line('A:\\WAVINST', 'REL', stdin=b'WIN\r\na'),
                                    'cd \\',
                                    h.run_line('A:\\HLPINST', 'BACK', stdin=b'D:\\W\\\r\na')])
        self.assertEqual(r.stdout('REL'), missing(b'C:\\WINDOWS') + progress(ROWS) + END_PROMPT, r.describe())
        self.assertEqual(r.stdout('BACK'), missing(b'C:\\WINDOWS') + progress(['VELMORA'], b'HLP') + END_PROMPT)
        self.assertEqual(r.read('C:\\EXPLODE.LOG'),
                         commands('A:\\', 'C:\\WIN', ROWS) + b'A:\\VELMORA.CMP D:\\W\\VELMORA.HLP\r\n')

    def test_help_installer_one_row(self):
        r = h.run_dos(
            drives={'A': disk(), 'C': {'WINDOWS\\WIN.INI': b'', 'BIN\\EXPLODE.BAT': STAND_IN}},
            cwd='C:\\',
            script=setup_lines() + [h.run_line('A:\\HLPINST', 'HLP', stdin=b'\r')])
        self.assertEqual(r.stdout('HLP'), progress(['VELMORA'], b'HLP') + END_PROMPT, r.describe())
        self.assertEqual(r.read('C:\\EXPLODE.LOG'), b'A:\\VELMORA.CMP C:\\WINDOWS\\VELMORA.HLP\r\n')
        self.assertEqual(r.status('HLP'), 13)

    def test_end_of_input_ends_with_status_3_and_runs_nothing(self):
        r = h.run_dos(
            drives={'A': disk(), 'C': {'BIN\\EXPLODE.BAT': STAND_IN}},
            cwd='C:\\',
            script=setup_lines() + [h.run_line('A:\\WAVINST', 'EOF', stdin=b'C:\\NOPE\r\n')])
        self.assertEqual(r.stdout('EOF'), missing(b'C:\\WINDOWS') + missing(b'C:\\NOPE')
                         + b'\r\nNo directory was given: nothing was installed.\r\n', r.describe())
        self.assertEqual(r.status('EOF'), 3)
        self.assertFalse(r.exists('C:\\EXPLODE.LOG'))

    def test_missing_unpacker_does_not_stop_the_walk(self):
        # No EXPLODE anywhere: the interpreter complains per row, the walk goes on.
        r = h.run_dos(
            drives={'A': disk(), 'C': {'WINDOWS\\WIN.INI': b''}},
            cwd='C:\\',
            script=[h.run_line('A:\\WAVINST', 'NONE', stdin=b'z')])
        out = r.stdout('NONE')
        for row in ROWS:
            self.assertIn(row.encode() + b'.WAV\r\n', out, r.describe())
        self.assertTrue(out.endswith(END_PROMPT))
        self.assertEqual(r.status('NONE'), ord('z'))


if __name__ == '__main__':
    unittest.main()
