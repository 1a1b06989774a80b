"""Tests of the DOSBox harness itself, using only what DOSBox has built in
(plus five-byte .COM files made here to end with a chosen exit status)."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

import dosbox_harness as h
sys.path.insert(0, os.path.join(h.source_dir(), 'disk'))
import mtools  # noqa: E402


def exit_com(status):
    # mov ax,4Cxxh / int 21h: end the program with exit status xx.
    return bytes([0xB8, status, 0x4C, 0xCD, 0x21])


class FilesComeBack(unittest.TestCase):
    def test_file_written_on_a_folder_drive_is_read_back(self):
        r = h.run_dos(drives={'C': None},
                      script=['md C:\\SUB', 'echo written> C:\\SUB\\new.txt'])
        self.assertEqual(r.read('C:\\SUB\\NEW.TXT'), b'written\r\n')
        self.assertEqual(r.read('c:\\sub\\new.txt'), b'written\r\n')
        self.assertEqual(set(r.files('C')), {'SUB\\NEW.TXT'})

    def test_given_files_reach_dos_and_host_folder_stays_untouched(self):
        with tempfile.TemporaryDirectory() as host:
            with open(os.path.join(host, 'ORIG.TXT'), 'wb') as f:
                f.write(b'from host\r\n')
            r = h.run_dos(drives={'C': host, 'D': {'DIR\\IN.BIN': b'\x00\x1a\r\xff'}},
                          files_in={'C:\\EXTRA\\E.TXT': b'extra',
                                    'E:\\F.TXT': b'drive made by files_in'},
                          script=['copy C:\\ORIG.TXT C:\\COPY.TXT',
                                  'copy D:\\DIR\\IN.BIN D:\\OUT.BIN',
                                  'copy C:\\EXTRA\\E.TXT E:\\G.TXT',
                                  'del C:\\ORIG.TXT'])
            self.assertEqual(os.listdir(host), ['ORIG.TXT'])
        self.assertEqual(r.read('C:\\COPY.TXT'), b'from host\r\n')
        self.assertFalse(r.exists('C:\\ORIG.TXT'))
        self.assertEqual(r.read('D:\\OUT.BIN'), b'\x00\x1a\r\xff')
        self.assertEqual(r.read('E:\\G.TXT'), b'extra')
        self.assertEqual(r.read('E:\\F.TXT'), b'drive made by files_in')

    def test_missing_file_fails_with_listing(self):
        r = h.run_dos(drives={'C': None}, script='echo x> C:\\THERE.TXT')
        with self.assertRaises(h.DosboxError) as cm:
            r.read('C:\\ABSENT.TXT')
        self.assertIn('THERE.TXT', str(cm.exception))


class FloppyImages(unittest.TestCase):
    def test_round_trip_through_a_floppy(self):
        r = h.run_dos(drives={'A': h.Floppy({'SUB\\SRC.TXT': b'on floppy\r\n'}, size=720),
                              'C': None},
                      script=['copy A:\\SUB\\SRC.TXT C:\\FROM_A.TXT',
                              'echo onto floppy> A:\\NEW.TXT',
                              'md A:\\MADE',
                              'copy C:\\FROM_A.TXT A:\\MADE\\BACK.TXT'])
        self.assertEqual(r.read('C:\\FROM_A.TXT'), b'on floppy\r\n')
        self.assertEqual(r.read('A:\\NEW.TXT'), b'onto floppy\r\n')
        self.assertEqual(r.read('A:\\MADE\\BACK.TXT'), b'on floppy\r\n')
        self.assertEqual(r.read('A:\\SUB\\SRC.TXT'), b'on floppy\r\n')

    def test_image_helpers_and_existing_image_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            img = os.path.join(tmp, 'disk.img')
            h.make_floppy_image(img, {'A.TXT': b'a', 'D1\\D2\\B.BIN': bytes(range(256))},
                                size=1440)
            self.assertEqual(h.read_floppy_image(img),
                             {'A.TXT': b'a', 'D1\\D2\\B.BIN': bytes(range(256))})
            r = h.run_dos(drives={'B': img}, files_in={'B:\\ADDED.TXT': b'added'},
                          script='copy B:\\A.TXT B:\\D1\\C.TXT')
            self.assertEqual(r.read('B:\\D1\\C.TXT'), b'a')
            self.assertEqual(r.read('B:\\ADDED.TXT'), b'added')
            # The run works on a copy: the given image is unchanged.
            self.assertEqual(set(h.read_floppy_image(img)), {'A.TXT', 'D1\\D2\\B.BIN'})

    def test_an_image_in_a_folder_named_as_a_command(self):
        # mtools would hand such a name to a shell: the harness gives it
        # the image as an open file, and the command never runs.
        with tempfile.TemporaryDirectory() as tmp:
            here = os.getcwd()
            os.chdir(tmp)
            try:
                folder = os.path.join(tmp, 'q`touch RAN1`$(touch RAN2)')
                os.makedirs(folder)
                img = os.path.join(folder, 'disk.img')
                h.make_floppy_image(img, {'D\\A.TXT': b'a'}, size=720)
                self.assertEqual(h.read_floppy_image(img), {'D\\A.TXT': b'a'})
                self.assertEqual(os.listdir(tmp), [os.path.basename(folder)])
            finally:
                os.chdir(here)

    def test_empty_floppy_reads_back_empty(self):
        r = h.run_dos(drives={'A': h.Floppy(size=360)}, script='')
        self.assertEqual(r.files('A'), {})

    def test_hidden_and_system_files_come_back_too(self):
        # A leftover that a program left hidden must not pass unseen; the
        # host marks them, as DOSBox's ATTRIB does nothing.
        with tempfile.TemporaryDirectory() as tmp:
            img = os.path.join(tmp, 'disk.img')
            h.make_floppy_image(img, {'SEEN.TXT': b'seen', 'HIDDEN.$$$': b'hidden', 'SYSTEM.SYS': b'system'},
                                size=2880)
            for attribute, name in (('+h', 'HIDDEN.$$$'), ('+s', 'SYSTEM.SYS')):
                mtools.run('mattrib', img, [attribute, '::' + name], check=True)
            want = {'SEEN.TXT': b'seen', 'HIDDEN.$$$': b'hidden', 'SYSTEM.SYS': b'system'}
            self.assertEqual(h.read_floppy_image(img), want)
            r = h.run_dos(drives={'A': img}, script='copy A:\\SEEN.TXT A:\\COPY.TXT')
            self.assertEqual(r.files('A'), dict(want, **{'COPY.TXT': b'seen'}))
            # Hidden alone is no empty disk either.
            only = os.path.join(tmp, 'only.img')
            h.make_floppy_image(only, {'HIDDEN.$$$': b'hidden'}, size=360)
            mtools.run('mattrib', only, ['+h', '::HIDDEN.$$$'], check=True)
            self.assertEqual(h.read_floppy_image(only), {'HIDDEN.$$$': b'hidden'})


class CurrentDrive(unittest.TestCase):
    ROWS = [
        # name, drives, cwd, what `cd` prints
        ('c_root_by_default', {'C': None, 'D': None}, None, b'C:\\\r\n'),
        ('c_subdir', {'C': {'WINDOWS\\X': b''}}, 'C:\\WINDOWS', b'C:\\WINDOWS\r\n'),
        ('d_nested', {'C': None, 'D': {'A\\B\\X': b''}}, 'D:\\A\\B', b'D:\\A\\B\r\n'),
        ('floppy_root', {'A': h.Floppy({'X': b''})}, 'A:\\', b'A:\\\r\n'),
    ]

    def test_script_starts_in_the_chosen_drive_and_directory(self):
        for name, drives, cwd, expected in self.ROWS:
            with self.subTest(name):
                r = h.run_dos(drives=drives, cwd=cwd,
                              script=[h.run_line('cd', 'CD'), 'echo here> MARK.TXT'])
                self.assertEqual(r.stdout('CD'), expected)
                drive = expected[:1].decode()
                rel = expected[3:-2].decode()
                self.assertTrue(r.exists('%s:\\%s' % (drive, (rel + '\\MARK.TXT').lstrip('\\'))))


class ExitStatus(unittest.TestCase):
    def test_every_status_is_recorded(self):
        files = dict(('E%03d.COM' % n, exit_com(n)) for n in range(256))
        script = []
        for n in range(256):
            script += ['E%03d' % n, h.record_status('S%03d' % n)]
        r = h.run_dos(drives={'C': files}, script=script, timeout=120)
        wrong = [(n, r.status('S%03d' % n)) for n in range(256)
                 if r.status('S%03d' % n) != n]
        self.assertEqual(wrong, [])

    def test_status_survives_recording_and_later_record_wins(self):
        r = h.run_dos(drives={'C': {'E7.COM': exit_com(7), 'E200.COM': exit_com(200)}},
                      script=['E7', h.record_status('FIRST'), h.record_status('AGAIN'),
                              'if errorlevel 7 echo seven> C:\\SEEN.TXT',
                              'E200', h.record_status('AGAIN')])
        self.assertEqual(r.status('FIRST'), 7)
        self.assertEqual(r.status('AGAIN'), 200)
        self.assertEqual(r.read('C:\\SEEN.TXT'), b'seven\r\n')
        with self.assertRaises(h.DosboxError):
            r.status('NEVER')

    def test_choice_status_and_output_from_redirected_input(self):
        # The built-in CHOICE reads its key from standard input: errorlevel is
        # the key's place in the list.
        rows = [('first', b'a', 1), ('third', b'c', 3), ('last', b'j', 10)]
        script = []
        for i, (_, key, _) in enumerate(rows):
            script.append(h.run_line('choice /c:abcdefghij', 'CH%d' % i, stdin=key))
        r = h.run_dos(drives={'C': None}, script=script)
        for i, (name, key, status) in enumerate(rows):
            with self.subTest(name):
                self.assertEqual(r.status('CH%d' % i), status)
                self.assertEqual(r.stdout('CH%d' % i),
                                 b'[A,B,C,D,E,F,G,H,I,J]?' + key.upper())


class InputFiles(unittest.TestCase):
    def test_input_bytes_are_written_exactly(self):
        data = h.crlf('C:\\GAMES', '') + b'raw\n\x1a\x00\xff'
        r = h.run_dos(drives={'C': None}, inputs={'RAW': data},
                      script='copy %s C:\\RAW.BIN' % h.stdin_file('RAW'))
        self.assertEqual(r.read('C:\\RAW.BIN'), data)

    def test_redirection_from_a_file_nobody_made_is_refused(self):
        rows = [
            ('work_drive', ['choice < %s' % h.stdin_file('NOPE')], {}),
            ('mounted_drive', ['choice <C:\\KEYS.TXT'], {'C': {'OTHER.TXT': b''}}),
            ('lost_by_concatenation', [h.run_line('choice', 'K', stdin=b'y') + ''], {}),
        ]
        for name, script, drives in rows:
            with self.subTest(name):
                with self.assertRaises(h.DosboxError) as cm:
                    h.run_dos(drives=drives or {'C': None}, script=script, timeout=20)
                self.assertIn('does not create', str(cm.exception))

    def test_redirection_from_a_mounted_file_is_accepted(self):
        r = h.run_dos(drives={'C': {'KEYS.TXT': b'b'}},
                      script=['choice /c:ab <C:\\KEYS.TXT', h.record_status('K')])
        self.assertEqual(r.status('K'), 2)


class Failures(unittest.TestCase):
    def test_hanging_scenario_is_killed_and_reported(self):
        limit = 5
        start = time.monotonic()
        with self.assertRaises(h.DosboxTimeout) as cm:
            h.run_dos(drives={'C': None}, script=['pause', 'echo x> C:\\X.TXT'],
                      timeout=limit)
        # Generous bound: the point is that the run ends, not how fast.
        self.assertLess(time.monotonic() - start, limit + 30)
        message = str(cm.exception)
        self.assertIn('did not finish within 5 s', message)
        self.assertIn('pause', message)

    def test_batch_that_ends_the_shell_early_is_reported(self):
        with self.assertRaises(h.DosboxError) as cm:
            h.run_dos(drives={'C': None}, script=['exit', 'echo never> C:\\X.TXT'],
                      timeout=20)
        self.assertIn('before the end of the batch', str(cm.exception))

    def test_missing_dos_program_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            old = os.environ.get('DOS_BIN_DIR')
            os.environ['DOS_BIN_DIR'] = tmp
            try:
                with open(os.path.join(tmp, 'present.exe'), 'wb') as f:
                    f.write(b'MZ')
                self.assertEqual(h.dos_exe('PRESENT.EXE'), os.path.join(tmp, 'present.exe'))
                with self.assertRaises(h.DosboxError) as cm:
                    h.dos_exe('WAVINST.EXE')
                self.assertIn('WAVINST.EXE is missing', str(cm.exception))
            finally:
                if old is None:
                    del os.environ['DOS_BIN_DIR']
                else:
                    os.environ['DOS_BIN_DIR'] = old

    def test_bad_arguments_are_refused_before_running(self):
        rows = [
            ('work_drive_letter', dict(drives={'Y': None})),
            ('long_input_name', dict(inputs={'TOOLONGNAME': b''})),
            ('lower_case_input_name', dict(inputs={'keys': b''})),
            ('missing_folder', dict(drives={'C': '/nonexistent/folder'})),
        ]
        for name, kwargs in rows:
            with self.subTest(name):
                with self.assertRaises((ValueError, h.DosboxError)):
                    h.run_dos(timeout=20, **kwargs)
        with self.assertRaises(ValueError):
            h.record_status('TOOLONGNAME')


class Parallel(unittest.TestCase):
    def test_runs_at_the_same_time_do_not_mix(self):
        import threading
        results = {}

        def one(i):
            results[i] = h.run_dos(drives={'C': None},
                                   script='echo run%d> C:\\R.TXT' % i)

        threads = [threading.Thread(target=one, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for i in range(4):
            self.assertEqual(results[i].read('C:\\R.TXT'), b'run%d\r\n' % i)


class Registration(unittest.TestCase):
    """check_registered.py, the check behind dosbox_scenarios_registered, on
    a folder of its own: a class without a row and a row without a class."""

    SCENARIOS = ('import unittest\n\n'
                 'class Listed(unittest.TestCase):\n'
                 '    def test_a(self):\n        pass\n\n'
                 'class Forgotten(unittest.TestCase):\n'
                 '    def test_b(self):\n        pass\n')

    def check(self, rows):
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, 'test_x.py')
            with open(script, 'w') as f:
                f.write(self.SCENARIOS)
            listing = os.path.join(tmp, 'rows.txt')
            with open(listing, 'w') as f:
                f.write(''.join('\t'.join([script] + row) + '\n' for row in rows))
            checker = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                   'check_registered.py')
            proc = subprocess.run([sys.executable, checker, tmp, listing],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=60)
        return proc.returncode, proc.stdout.decode('latin-1')

    def test_every_class_in_a_row_passes(self):
        for name, rows in [('whole_file', [[]]), ('each_class', [['Listed'], ['Forgotten']]),
                           ('methods', [['Listed.test_a', 'Forgotten.test_b']])]:
            with self.subTest(name):
                status, out = self.check(rows)
                self.assertEqual(status, 0, out)

    def test_class_without_a_row_fails(self):
        status, out = self.check([['Listed']])
        self.assertNotEqual(status, 0)
        self.assertIn('Forgotten.test_b is in no add_dosbox_test() row', out)
        self.assertNotIn('Listed.test_a', out)

    def test_file_without_a_row_fails(self):
        status, out = self.check([])
        self.assertNotEqual(status, 0)
        self.assertIn('Listed.test_a', out)
        self.assertIn('Forgotten.test_b', out)

    def test_row_naming_no_class_fails(self):
        status, out = self.check([['Listed', 'Forgoten'], ['Forgotten']])
        self.assertNotEqual(status, 0)
        self.assertIn('the row names Forgoten, which holds no test', out)


if __name__ == '__main__':
    unittest.main()
