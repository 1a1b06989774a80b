"""Answers of every kind to the installer's directory question, on DOS with
the real EXPLODE and the install disk's .CMP files: each must put the files
into the directory it names and nowhere else. One DOSBox run per class, so
that ctest runs them side by side."""

import unittest

import dosbox_harness as h
from install_check import END_PROMPT, HELP, SOUNDS, Landing, drive_files, expanded, image, missing

# BIOS keys for PUSHKEYS: scan code and character code.
KEYS = {'W': 0x1157, 'I': 0x1749, 'N': 0x314E, '\r': 0x1C0D, 'x': 0x2D78}
F1 = 0x3B00


def push(keys):
    return 'C:\\TOOLS\\PUSHKEYS ' + ' '.join('%04X' % k for k in keys)


def typed(text):
    return [KEYS[c] for c in text]


class AnswerKinds(unittest.TestCase, Landing):
    """Answers that are not a full name: each is made current by the
    directory test and must then be where EXPLODE writes. EXPLODE and the
    .CMP files come from the floppy image, named by its root: A:\\WAVINST
    runs at C:\\>."""

    # name, current directory, lines before, answer, where the files belong
    CASES = [
        ('RELATIVE', 'C:\\', [], 'WIN31', 'C:\\WIN31'),
        ('DRIVEREL', 'C:\\', ['D:', 'cd \\APPS', 'C:'], 'D:SOUNDS', 'D:\\APPS\\SOUNDS'),
        ('PARENT', 'C:\\WIN\\SYSTEM', [], '..', 'C:\\WIN'),
        ('BLANKS', 'C:\\', [], 'C:\\WIN   ', 'C:\\WIN'),
        ('ROOTREL', 'C:\\WIN\\SYSTEM', [], '\\WIN31', 'C:\\WIN31'),
    ]

    def test_each_kind_installs_into_the_directory_it_names(self):
        for name, cwd, before_lines, answer, directory in self.CASES:
            with self.subTest(name, answer=answer):
                drives = {'A': image(),
                          'C': {'WIN\\SYSTEM\\KEEP.TXT': b'', 'WIN31\\KEEP.TXT': b''},
                          'D': {'APPS\\SOUNDS\\KEEP.TXT': b'', 'SOUNDS\\KEEP.TXT': b''}}
                before = drive_files(drives)
                script = ['set PATH=Z:\\;A:\\'] + before_lines + [
                    h.run_line('A:\\WAVINST', name, stdin=(answer + '\r\n\r').encode('latin-1'))]
                r = h.run_dos(drives=drives, cwd=cwd, script=script, timeout=120)
                self.assertEqual(r.stdout(name), missing('C:\\WINDOWS') + expanded('A:\\', directory, SOUNDS)
                                 + END_PROMPT, r.describe())
                self.assertEqual(r.status(name), 13)
                self.assert_landed_only(r, before, directory, SOUNDS)


class AnswersRunOut(unittest.TestCase, Landing):
    """Redirected answers that end before the installer has done asking:
    DOSBox returns end of file there (MS-DOS raises a critical error, which
    the host tests' simulated DOS shows), and 07h would hand back the last
    byte again. No directory: status 3; no key after the rows: status 0."""

    def test_the_answers_end_in_the_dialogue_and_before_the_key(self):
        drives = {'A': image(), 'C': {'WIN31\\KEEP.TXT': b''}}
        before = drive_files(drives)
        r = h.run_dos(drives=drives, cwd='A:\\',
                      script=[h.run_line('A:WAVINST', 'NODIR', stdin=b'C:\\NOPE\r\n'),
                              h.run_line('A:WAVINST', 'NOKEY', stdin=b'C:\\WIN31\r\n')],
                      timeout=120)
        self.assertEqual(r.stdout('NODIR'), missing('C:\\WINDOWS') + missing('C:\\NOPE')
                         + b'\r\nNo directory was given: nothing was installed.\r\n', r.describe())
        self.assertEqual(r.status('NODIR'), 3)
        self.assertEqual(r.stdout('NOKEY'), missing('C:\\WINDOWS') + expanded('A:', 'C:\\WIN31', SOUNDS)
                         + END_PROMPT, r.describe())
        self.assertEqual(r.status('NOKEY'), 0)
        self.assert_landed_only(r, before, 'C:\\WIN31', SOUNDS)


class InstallDriveRelative(unittest.TestCase, Landing):
    def test_drive_relative_answer_through_install(self):
        # INSTALL makes A: current, so the user names C: in the answer.
        # WAVINST leaves C:\WIN31 current on C:, so the same answer then
        # names C:\WIN31\WIN31 for HLPINST, which refuses it; the full name
        # passes.
        drives = {'A': image(), 'C': {'WIN31\\KEEP.TXT': b''}}
        before = drive_files(drives)
        answers = b'C:WIN31\r\n\rC:WIN31\r\nC:\\WIN31\r\n\r'
        r = h.run_dos(drives=drives, cwd='C:\\',
                      script=[h.run_line('Z:\\COMMAND.COM /C A:\\INSTALL', 'BAT', stdin=answers)],
                      timeout=120)
        out = r.stdout('BAT')
        self.assertIn(missing('C:\\WINDOWS') + expanded('A:', 'C:\\WIN31', SOUNDS) + END_PROMPT, out, r.describe())
        self.assertIn(missing('C:\\WINDOWS') + missing('C:WIN31') + expanded('A:', 'C:\\WIN31', HELP)
                      + END_PROMPT, out)
        self.assert_landed_only(r, before, 'C:\\WIN31', SOUNDS + HELP)


class TypedAtTheKeyboard(unittest.TestCase, Landing):
    def test_answer_enter_and_an_extended_key_from_the_keyboard(self):
        # The keys wait in the BIOS buffer, not in a redirected file: the
        # installer reads the console as a person's typing reaches it. F1
        # at the end has no character code: status 0. Its scan code must go
        # with it, so the next program reads the x pushed after the run.
        drives = {'A': image(), 'C': {'WIN\\KEEP.TXT': b'', 'TOOLS\\PUSHKEYS.EXE': h.dos_exe('PUSHKEYS.EXE')}}
        before = drive_files(drives)
        script = ['set PATH=Z:\\;A:\\', push(typed('WIN\r') + [F1]), h.record_status('PUSH'),
                  h.run_line('A:\\WAVINST', 'KEYS', stdin=None),
                  push([KEYS['x']]), h.run_line('C:\\TOOLS\\PUSHKEYS', 'NEXT', stdin=None)]
        r = h.run_dos(drives=drives, cwd='C:\\', script=script, timeout=120)
        self.assertEqual(r.status('PUSH'), 0, r.describe())
        # What is typed is echoed on the console, not on the redirected output.
        self.assertEqual(r.stdout('KEYS'), missing('C:\\WINDOWS') + expanded('A:\\', 'C:\\WIN', SOUNDS)
                         + END_PROMPT, r.describe())
        self.assertEqual(r.status('KEYS'), 0)
        self.assertEqual(r.status('NEXT'), ord('x'), 'the scan code of F1 was left for the next program')
        self.assert_landed_only(r, before, 'C:\\WIN', SOUNDS)

    def test_dos_holds_an_extended_key_scan_code_for_the_next_read(self):
        # Without this the check above could not fail: one read of F1 gives
        # 0, and the next read, in the next program, gets its scan code.
        r = h.run_dos(drives={'C': {'PUSHKEYS.EXE': h.dos_exe('PUSHKEYS.EXE')}}, cwd='C:\\',
                      script=['PUSHKEYS 3B00 2D78', h.run_line('PUSHKEYS', 'FIRST', stdin=None),
                              h.run_line('PUSHKEYS', 'SECOND', stdin=None),
                              h.run_line('PUSHKEYS', 'THIRD', stdin=None)], timeout=60)
        self.assertEqual([r.status(n) for n in ('FIRST', 'SECOND', 'THIRD')], [0, 0x3B, ord('x')], r.describe())


if __name__ == '__main__':
    unittest.main()
