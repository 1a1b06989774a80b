"""The DOS services on DOS itself (DOSBox): SVCTEST drives them from a script
and reports on standard output; ARGREC, started by them, records the command
tail, environment, path and input it got. Each class is one DOSBox run that
many checks share; its rows are (name, input, expected)."""

import re
import unittest

import dosbox_harness as h

TIMEOUT = 60


def programs(**extra):
    files = {'SVCTEST.EXE': h.dos_exe('SVCTEST.EXE'), 'ARGREC.EXE': h.dos_exe('ARGREC.EXE')}
    files.update(extra)
    return files


def script(*commands):
    """A SVCTEST script: one command a line, CR LF, bytes taken as they are."""
    return b''.join((c.encode('latin-1') if isinstance(c, str) else c) + b'\r\n'
                    for c in commands)


def escape(data):
    """Bytes as SVCTEST and ARGREC show them between [ and ]."""
    return ''.join(chr(b) if 0x20 <= b <= 0x7E and chr(b) not in '%[]' else '%%%02X' % b
                   for b in data)


def unescape(text):
    return re.sub(rb'%([0-9A-F]{2})', lambda m: bytes([int(m.group(1), 16)]),
                  text.encode('latin-1'))


def caret(data):
    """Bytes as a SVCTEST WRITE word: blanks, controls and ^ as ^XX."""
    if data == b'':
        return '^-'
    return ''.join(chr(b) if 0x21 <= b <= 0x7E and b != ord('^') else '^%02X' % b
                   for b in data)


def argrec_records(log):
    """ARGREC's log as a list of records: {'PATH': bytes, 'TAIL': (count, bytes),
    'ENV': [bytes], 'COUNT': int, 'EPATH': bytes, 'CWD': str, 'IN': bytes|None}."""
    records = []
    current = None
    for line in log.decode('latin-1').split('\r\n'):
        if line == 'ARGREC':
            current = {'ENV': []}
            continue
        if current is None or line == '':
            continue
        if line == 'END':
            records.append(current)
            current = None
            continue
        key, _, rest = line.partition(' ')
        bracketed = re.match(r'^(?:(\d+) )?\[(.*)\]$', rest)
        if key == 'TAIL':
            current['TAIL'] = (int(bracketed.group(1)), unescape(bracketed.group(2)))
        elif key == 'ENV':
            current['ENV'].append(unescape(bracketed.group(2)))
        elif key in ('PATH', 'EPATH'):
            current[key] = unescape(bracketed.group(2))
        elif key == 'IN':
            current['IN'] = None if rest == 'none' else unescape(bracketed.group(2))
        elif key == 'COUNT':
            current['COUNT'] = int(rest)
        else:
            current[key] = rest
    if current is not None:
        raise AssertionError('ARGREC record without END: %r' % current)
    return records


class ChangeDirectory(unittest.TestCase):
    """change_directory from D:\\DATA (the current drive) on C: and D:: each
    row's report is its result, the current drive, and the directory then
    current on the drive the path names."""

    ROWS = [
        ('absolute_on_another_drive', 'C:\\WINDOWS', 'cd 0 D: C:\\WINDOWS'),
        ('relative_to_that_drives_directory', 'C:SYSTEM', 'cd 0 D: C:\\WINDOWS\\SYSTEM'),
        ('parent_relative', 'C:..', 'cd 0 D: C:\\WINDOWS'),
        ('relative_on_the_current_drive', 'SUB', 'cd 0 D: D:\\DATA\\SUB'),
        ('missing_directory_changes_nothing', 'C:\\NOPE', 'cd -1 D: C:\\WINDOWS'),
        ('missing_relative_changes_nothing', 'C:NOPE', 'cd -1 D: C:\\WINDOWS'),
        ('missing_on_current_drive', '\\NOPE', 'cd -1 D: D:\\DATA\\SUB'),
        ('empty_name_changes_nothing', '', 'cd -1 D: D:\\DATA\\SUB'),
        ('file_name_is_no_directory', 'C:\\FILE.TXT', 'cd -1 D: C:\\WINDOWS'),
        ('file_name_in_a_directory', 'D:\\DATA\\SUB\\X.TXT', 'cd -1 D: D:\\DATA\\SUB'),
        ('root', 'C:\\', 'cd 0 D: C:\\'),
        ('nested_with_trailing_backslash', 'C:\\WINDOWS\\SYSTEM\\', 'cd 0 D: C:\\WINDOWS\\SYSTEM'),
        ('trailing_backslash', 'C:\\WINDOWS\\', 'cd 0 D: C:\\WINDOWS'),
    ]

    @classmethod
    def setUpClass(cls):
        cls.r = h.run_dos(
            drives={'C': programs(**{'WINDOWS\\WIN.INI': b'', 'WINDOWS\\SYSTEM\\S.DRV': b'',
                                     'FILE.TXT': b'a file'}),
                    'D': {'DATA\\SUB\\X.TXT': b''}},
            cwd='D:\\DATA',
            inputs={'CDS': script(*('CD ' + path for _, path, _ in cls.ROWS))},
            script=[h.run_line('C:\\SVCTEST @Y:\\IN\\CDS.IN', 'CDS'),
                    # A second program and the batch itself see what the first left.
                    h.run_line('C:\\SVCTEST PWD C', 'PWDC'),
                    h.run_line('C:\\SVCTEST PWD D', 'PWDD'),
                    h.run_line('cd', 'BATCHD'),
                    'C:',
                    h.run_line('cd', 'BATCHC')],
            timeout=TIMEOUT)

    def test_each_change_and_what_is_current_after_it(self):
        lines = self.r.stdout('CDS').decode('latin-1').split('\r\n')
        self.assertEqual(len(lines), len(self.ROWS) + 1, self.r.describe())
        for (name, path, expected), got in zip(self.ROWS, lines):
            with self.subTest(name, path=path):
                self.assertEqual(got, expected)

    def test_directories_outlast_the_program_and_the_drive_stays(self):
        # The last row left C:\WINDOWS on C: and the relative row D:\DATA\SUB on D:.
        rows = [('second_program_c', 'PWDC', b'pwd C:\\WINDOWS\r\n'),
                ('second_program_d', 'PWDD', b'pwd D:\\DATA\\SUB\r\n'),
                ('batch_still_on_d', 'BATCHD', b'D:\\DATA\\SUB\r\n'),
                ('batch_on_c', 'BATCHC', b'C:\\WINDOWS\r\n')]
        for name, output, expected in rows:
            with self.subTest(name):
                self.assertEqual(self.r.stdout(output), expected, self.r.describe())


class Output(unittest.TestCase):
    """write_text into a file (standard output redirected): the exact bytes,
    across the 512-byte buffer, around a child's output and at the end."""

    TEXTS = [
        # name, format, texts, bytes in the file
        ('lf_goes_out_as_cr_lf', b'one\ntwo\n', [], b'one\r\ntwo\r\n'),
        ('bel_kept', b'\x07Bell\n', [], b'\x07Bell\r\n'),
        ('two_inserts', b'[%s|%s]\n', [b'C:\\WINDOWS', b'x'], b'[C:\\WINDOWS|x]\r\n'),
        ('inserted_text_is_not_a_format', b'<%s>\n', [b'100%s'], b'<100%s>\r\n'),
        ('empty_insert', b'<%s>\n', [b''], b'<>\r\n'),
        ('no_text_for_the_insert', b'<%s>', [], b'<>'),
        ('second_insert_without_text', b'(%s,%s)\n', [b'a'], b'(a,)\r\n'),
        ('lone_percent_kept', b'5% off\n', [], b'5% off\r\n'),
        ('prompt_without_line_end', b'Name? ', [], b'Name? '),
        ('only_a_line_end', b'\n', [], b'\r\n'),
        ('high_bytes_unchanged', b'\xff\x80\n', [], b'\xff\x80\r\n'),
    ]
    FILL = 60  # 60 lines of 11 bytes: the buffer fills and is written more than once

    @classmethod
    def fill(cls, count):
        return b''.join(b'fill %04d\r\n' % i for i in range(count))

    @classmethod
    def setUpClass(cls):
        writes = ['WRITE ' + ' '.join(caret(w) for w in [fmt] + texts)
                  for _, fmt, texts, _ in cls.TEXTS]
        cls.r = h.run_dos(
            drives={'C': programs()},
            inputs={
                'TEXTS_S': script(*writes),
                'BIG_S': script('FILL %d' % cls.FILL, 'WRITE pending^0A', 'RUN ARGREC FIRST',
                              'WRITE after^0A', 'FILL 3', 'RUN ARGREC SECOND', 'WRITE end'),
                'EXIT_S': script('WRITE left^20in^20the^20buffer', 'EXIT 9', 'WRITE never'),
                'RETURN_S': script('FILL 50', 'WRITE last', 'RETURN 300', 'WRITE never'),
            },
            script=[h.run_line('SVCTEST @Y:\\IN\\TEXTS_S.IN', 'TEXTS'),
                    h.run_line('SVCTEST @Y:\\IN\\BIG_S.IN', 'BIG'),
                    h.run_line('SVCTEST @Y:\\IN\\EXIT_S.IN', 'EXIT'),
                    h.run_line('SVCTEST @Y:\\IN\\RETURN_S.IN', 'RETURN')],
            timeout=TIMEOUT)

    def test_formats_give_exact_bytes(self):
        out = self.r.stdout('TEXTS')
        position = 0
        for name, fmt, texts, expected in self.TEXTS:
            with self.subTest(name):
                self.assertEqual(out[position:position + len(expected)], expected,
                                 'whole output: %r' % out)
            position += len(expected)
        self.assertEqual(len(out), position, 'whole output: %r' % out)

    def test_full_buffer_and_pending_output_come_before_the_child(self):
        expected = (self.fill(self.FILL) + b'pending\r\n' + b'ARGREC FIRST\r\n' + b'run 0\r\n'
                    + b'after\r\n' + self.fill(3) + b'ARGREC SECOND\r\n' + b'run 0\r\n'
                    + b'end')
        self.assertEqual(self.r.stdout('BIG'), expected, self.r.describe())

    def test_pending_output_is_written_at_the_end(self):
        rows = [('end_program', 'EXIT', b'left in the buffer', 9),
                ('return_from_entry', 'RETURN', self.fill(50) + b'last', 300 & 0xFF)]
        for name, output, expected, status in rows:
            with self.subTest(name):
                self.assertEqual(self.r.stdout(output), expected)
                self.assertEqual(self.r.status(output), status)


class Console(unittest.TestCase):
    """write_text with standard output on the console: each text is on the
    screen before the program goes on (SVCTEST reads the screen memory)."""

    STEPS = [
        # name, WRITE words, the screen's first rows after it
        ('prompt_shows_before_the_next_step', ['Prompt:^20'], ['Prompt:', '', '']),
        ('insert_and_line_ends', ['^0A%s^20line^0A', 'next'], ['Prompt:', 'next line', '']),
        ('text_after_a_line_end', ['[%s]', 'C:\\WINDOWS'], ['Prompt:', 'next line', '[C:\\WINDOWS]']),
    ]

    @classmethod
    def setUpClass(cls):
        commands = []
        for i, (_, words, _) in enumerate(cls.STEPS):
            commands += ['WRITE ' + ' '.join(words), 'SCREEN Y:\\OUT\\SCR%d.OUT' % i]
        cls.r = h.run_dos(drives={'C': programs()},
                          inputs={'CON_S': script(*commands), 'EMPTY': b''},
                          script=['cls', 'SVCTEST @Y:\\IN\\CON_S.IN < Y:\\IN\\EMPTY.IN'],
                          timeout=TIMEOUT)

    def test_each_text_is_shown_at_once(self):
        for i, (name, _, rows) in enumerate(self.STEPS):
            with self.subTest(name):
                screen = self.r.stdout('SCR%d' % i).decode('latin-1').split('\r\n')
                self.assertEqual([row.rstrip() for row in screen[:len(rows)]], rows)


class Input(unittest.TestCase):
    """read_line (and read_key behind it) from standard input redirected to
    a file: each row is one SVCTEST run with its own input."""

    A130, B700, C127, D128 = b'A' * 130, b'B' * 700, b'C' * 127, b'D' * 128

    ROWS = [
        # name, input, commands, report lines
        ('several_lines_from_one_read', b'one\r\ntwo\r\nthree\r\n', ['LINES 4'],
         ['line 0 3 [one]', 'line 0 3 [two]', 'line 0 5 [three]', 'line -1 kept']),
        ('cr_dropped_lf_alone_ends_a_line', b'mid\rdle\r\nlf only\nlast', ['LINES 4'],
         ['line 0 6 [middle]', 'line 0 7 [lf only]', 'line 0 4 [last]', 'line -1 kept']),
        ('empty_lines', b'\r\n\nx\r\n', ['LINES 4'],
         ['line 0 0 []', 'line 0 0 []', 'line 0 1 [x]', 'line -1 kept']),
        ('line_of_130_cut_to_127', A130 + b'\r\nnext\r\n', ['LINES 3'],
         ['line 0 127 [%s]' % ('A' * 127), 'line 0 4 [next]', 'line -1 kept']),
        ('line_of_700_cut_to_127', B700 + b'\r\nnext\r\n', ['LINES 3'],
         ['line 0 127 [%s]' % ('B' * 127), 'line 0 4 [next]', 'line -1 kept']),
        ('line_of_127_kept_whole', C127 + b'\r\n' + D128 + b'\r\n', ['LINES 3'],
         ['line 0 127 [%s]' % ('C' * 127), 'line 0 127 [%s]' % ('D' * 127), 'line -1 kept']),
        ('ctrl_z_ends_a_last_line', b'one\r\ntwo\x1athree\r\n', ['LINES 3'],
         ['line 0 3 [one]', 'line 0 3 [two]', 'line -1 kept']),
        ('ctrl_z_alone_is_no_line', b'one\r\n\x1athree\r\n', ['LINES 2'],
         ['line 0 3 [one]', 'line -1 kept']),
        ('empty_input_is_no_line', b'', ['LINES 2'], ['line -1 kept', 'line -1 kept']),
        ('line_then_keys', b'first\r\nX\rsecond\r\n', ['LINES 1', 'KEY', 'KEY', 'LINES 1'],
         ['line 0 5 [first]', 'key 88', 'key 13', 'line 0 6 [second]']),
        ('long_line_then_key', B700 + b'\r\nZ', ['LINES 1', 'KEY'],
         ['line 0 127 [%s]' % ('B' * 127), 'key 90']),
    ]
    # The child reads standard input between two read_line calls of ours.
    CHILD_INPUT = b'first\r\nfor the child\r\nthird\r\n'
    CHILD_REPORT = ['line 0 5 [first]', 'ARGREC CHILD', 'run 0', 'line 0 5 [third]']

    @classmethod
    def setUpClass(cls):
        inputs = {}
        lines = []
        for i, (_, data, commands, _) in enumerate(cls.ROWS):
            inputs['S%d' % i] = script(*commands)
            lines.append(h.run_line('SVCTEST @Y:\\IN\\S%d.IN' % i, 'R%d' % i, stdin=data))
        inputs['CHILDS'] = script('LINES 1', 'RUN ARGREC CHILD', 'LINES 1')
        lines += ['set ARGIN=1',
                  h.run_line('SVCTEST @Y:\\IN\\CHILDS.IN', 'CHILD', stdin=cls.CHILD_INPUT),
                  'set ARGIN=']
        cls.r = h.run_dos(drives={'C': programs()}, inputs=inputs, script=lines, timeout=TIMEOUT)

    def test_lines(self):
        for i, (name, _, _, expected) in enumerate(self.ROWS):
            with self.subTest(name):
                self.assertEqual(self.r.stdout('R%d' % i).decode('latin-1').split('\r\n'),
                                 expected + [''])

    def test_a_child_reads_what_follows_the_line(self):
        self.assertEqual(self.r.stdout('CHILD').decode('latin-1').split('\r\n'),
                         self.CHILD_REPORT + [''], self.r.describe())
        records = argrec_records(self.r.read('C:\\ARGREC.LOG'))
        self.assertEqual([rec.get('IN') for rec in records], [b'for the child'])


class StatusAndKeys(unittest.TestCase):
    """read_key from a file, and the exit status through end_program and
    through returning from the entry."""

    KEYS = b'\r\x1ba\x00\x03\xff Z'
    EXITS = [
        # name, command, status
        ('exit_low_bits', 'EXIT 300', 44),
        ('return_low_bits', 'RETURN 300', 44),
        ('exit_zero', 'EXIT 0', 0),
        ('exit_255', 'EXIT 255', 255),
        ('exit_256_is_0', 'EXIT 256', 0),
        ('exit_minus_one', 'EXIT -1', 255),
        ('return_small', 'RETURN 7', 7),
        ('return_511', 'RETURN 511', 255),
        ('return_zero_after_nonzero_run', 'RETURN 0', 0),
    ]
    KEY_EXITS = [('enter', b'\r', 13), ('escape', b'\x1b', 27), ('letter', b'a', 97),
                 ('high_byte', b'\xe9', 0xE9), ('ctrl_c_not_acted_on', b'\x03', 3)]

    @classmethod
    def setUpClass(cls):
        lines = [h.run_line('SVCTEST @Y:\\IN\\KEYS_S.IN', 'KEYS', stdin=cls.KEYS)]
        for i, (_, command, _) in enumerate(cls.EXITS):
            lines.append(h.run_line('SVCTEST ' + command, 'E%d' % i))
        for i, (_, key, _) in enumerate(cls.KEY_EXITS):
            lines.append(h.run_line('SVCTEST KEYEXIT', 'K%d' % i, stdin=key + b'x'))
        cls.r = h.run_dos(drives={'C': programs()},
                          inputs={'KEYS_S': script(*['KEY'] * len(cls.KEYS))},
                          script=lines, timeout=TIMEOUT)

    def test_keys_give_byte_codes(self):
        expected = ''.join('key %d\r\n' % b for b in self.KEYS).encode()
        self.assertEqual(self.r.stdout('KEYS'), expected)

    def test_exit_status_is_the_low_8_bits(self):
        for i, (name, command, status) in enumerate(self.EXITS):
            with self.subTest(name, command=command):
                self.assertEqual(self.r.status('E%d' % i), status)
                self.assertEqual(self.r.stdout('E%d' % i), b'')

    def test_key_code_as_exit_status(self):
        for i, (name, _, status) in enumerate(self.KEY_EXITS):
            with self.subTest(name):
                self.assertEqual(self.r.status('K%d' % i), status)


class Environment(unittest.TestCase):
    """lookup_env on the shell's environment and on blocks built here, and
    program_path from several drives and names."""

    SHELL_ROWS = [
        # name, lookup, report
        ('comspec', 'COMSPEC', 'env [COMSPEC]=[Z:\\COMMAND.COM]'),
        ('path_as_the_batch_set_it', 'PATH', 'env [PATH]=[Z:\\;D:\\TOOLS]'),
        ('set_by_the_batch', 'MARKER', 'env [MARKER]=[from the batch]'),
        ('case_counts', 'comspec', 'env [comspec] none'),
        ('prefix_is_not_the_name', 'COMSPE', 'env [COMSPE] none'),
        ('longer_is_not_the_name', 'COMSPECX', 'env [COMSPECX] none'),
        ('value_is_not_a_name', 'Z:\\', 'env [Z:\\] none'),
        ('empty_name', '', 'env [] none'),
    ]
    # Environment strings of a child started by SVCTEST itself: DOSBox's SET
    # can give neither an empty value nor a lower-case name.
    BLOCK = [b'EMPTY=', b'lower=small', b'LOWER=big', b'DUP=first', b'DUP=second',
             b'EQ=a=b', b'NOEQUALS', b'AFTER=yes', b'BLANK= ']
    BLOCK_ROWS = [
        ('empty_value_is_found', 'EMPTY', 'env [EMPTY]=[]'),
        ('lower_case_name', 'lower', 'env [lower]=[small]'),
        ('upper_case_name', 'LOWER', 'env [LOWER]=[big]'),
        ('first_entry_wins', 'DUP', 'env [DUP]=[first]'),
        ('value_keeps_equals', 'EQ', 'env [EQ]=[a=b]'),
        ('entry_without_equals', 'NOEQUALS', 'env [NOEQUALS] none'),
        ('entry_after_one_without_equals', 'AFTER', 'env [AFTER]=[yes]'),
        ('blank_value', 'BLANK', 'env [BLANK]=[ ]'),
        ('not_in_the_block', 'COMSPEC', 'env [COMSPEC] none'),
        ('name_is_shorter', 'EMPT', 'env [EMPT] none'),
    ]
    PATH_ROWS = [
        # name, batch line (from C:\), report
        ('from_c', 'C:\\SVCTEST PROG', 'prog [C:\\SVCTEST.EXE]'),
        ('from_a_floppy', 'A:\\SVCTEST PROG', 'prog [A:\\SVCTEST.EXE]'),
        ('drive_relative_lower_case', 'a:svctest PROG', 'prog [A:\\SVCTEST.EXE]'),
        ('from_a_subdirectory', 'BIN\\SVCTEST PROG', 'prog [C:\\BIN\\SVCTEST.EXE]'),
        ('found_on_path', 'TOOLPROG PROG', 'prog [D:\\TOOLS\\TOOLPROG.EXE]'),
    ]

    @classmethod
    def setUpClass(cls):
        svctest = h.dos_exe('SVCTEST.EXE')
        env_words = ' '.join(caret(s) for s in cls.BLOCK)
        lines = ['set MARKER=from the batch',
                 h.run_line('SVCTEST @Y:\\IN\\SHELL_S.IN', 'SHELL'),
                 h.run_line('SVCTEST @Y:\\IN\\SPAWN_S.IN', 'SPAWN')]
        for i, (_, line, _) in enumerate(cls.PATH_ROWS):
            lines.append(h.run_line(line, 'P%d' % i))
        cls.r = h.run_dos(
            drives={'A': h.Floppy({'SVCTEST.EXE': svctest}),
                    'C': programs(**{'BIN\\SVCTEST.EXE': svctest}),
                    'D': {'TOOLS\\TOOLPROG.EXE': svctest}},
            inputs={'SHELL_S': script(*('ENV ' + n for _, n, _ in cls.SHELL_ROWS)),
                    'SPAWN_S': script('SPAWN %s :: @Y:\\IN\\CHILD_S.IN' % env_words),
                    'CHILD_S': script(*(['ENV ' + n for _, n, _ in cls.BLOCK_ROWS]
                                      + ['PROG', 'RETURN 21']))},
            script=['set PATH=Z:\\;D:\\TOOLS'] + lines,
            timeout=TIMEOUT)

    def report(self, name):
        return self.r.stdout(name).decode('latin-1').split('\r\n')

    def check_rows(self, rows, got):
        self.assertGreaterEqual(len(got), len(rows), self.r.describe())
        for (name, lookup, expected), line in zip(rows, got):
            with self.subTest(name, lookup=lookup):
                self.assertEqual(line, expected)

    def test_shell_environment(self):
        got = self.report('SHELL')
        self.check_rows(self.SHELL_ROWS, got)
        self.assertEqual(got[len(self.SHELL_ROWS):], [''])

    def test_built_environment(self):
        got = self.report('SPAWN')
        self.check_rows(self.BLOCK_ROWS, got)
        # The child's path is the one DOS put behind the block; its status
        # comes back through 4Dh.
        self.assertEqual(got[len(self.BLOCK_ROWS):],
                         ['prog [C:\\SVCTEST.EXE]', 'spawn 0 21', ''])

    def test_program_path(self):
        for i, (name, line, expected) in enumerate(self.PATH_ROWS):
            with self.subTest(name, line=line):
                self.assertEqual(self.r.stdout('P%d' % i).decode('latin-1'), expected + '\r\n')


class RunCommand(unittest.TestCase):
    """run_command: what ARGREC, started through COMMAND.COM, received; the
    limits; COMSPEC missing or wrong; the result when the child fails."""

    NOW_WHAT = 'ARGREC A:NOW_WHAT.CMP C:\\WINDOWS\\NOW_WHAT.WAV'
    LONGEST = 'ARGREC ' + 'L' * 116     # 123 characters
    TOO_LONG = 'ARGREC ' + 'M' * 117    # 124 characters

    @classmethod
    def setUpClass(cls):
        assert len(cls.LONGEST) == 123 and len(cls.TOO_LONG) == 124
        lines = ['set MARKER=from the batch',
                 h.run_line('SVCTEST @Y:\\IN\\MAIN_S.IN', 'MAIN'),
                 # ARGREC ends with status 5 here, shown by a direct start first.
                 'set ARGRC=5',
                 h.run_line('ARGREC DIRECT', 'DIRECT'),
                 h.run_line('SVCTEST RUN ARGREC FAILS', 'FAILS'),
                 'set ARGRC=',
                 'set COMSPEC=',
                 h.run_line('SVCTEST RUN ARGREC NO_COMSPEC', 'NOSPEC'),
                 'set COMSPEC=C:\\NOPE.COM',
                 h.run_line('SVCTEST RUN ARGREC NO_SHELL', 'NOSHELL'),
                 'set COMSPEC=Z:\\COMMAND.COM',
                 h.run_line('SVCTEST @Y:\\IN\\SPAWN_S.IN', 'SPAWN')]
        cls.r = h.run_dos(
            drives={'C': programs(**{'WINDOWS\\WIN.INI': b''})},
            inputs={'MAIN_S': script('RUN ' + cls.NOW_WHAT, 'RUN ' + cls.LONGEST,
                                   'RUN ' + cls.TOO_LONG, 'RUN NOSUCHPG'),
                    # Children whose COMSPEC is empty, and whose environment
                    # holds what SET cannot make.
                    'SPAWN_S': script('SPAWN COMSPEC= PATH=Z:\\ :: RUN ARGREC EMPTY_SPEC',
                                    'SPAWN COMSPEC=Z:\\COMMAND.COM only=lower EMPTY= '
                                    ':: RUN ARGREC BUILT')},
            script=lines, timeout=TIMEOUT)
        cls.records = argrec_records(cls.r.read('C:\\ARGREC.LOG'))
        cls.by_tail = dict((rec['TAIL'][1], rec) for rec in cls.records)

    def record(self, command):
        tail = command[len('ARGREC'):].encode('latin-1') + b'\r'
        self.assertIn(tail, self.by_tail, 'ARGREC records: %r' % self.records)
        return self.by_tail[tail]

    def test_child_runs_in_order_and_only_when_it_may(self):
        self.assertEqual([rec['TAIL'][1] for rec in self.records],
                         [b' A:NOW_WHAT.CMP C:\\WINDOWS\\NOW_WHAT.WAV\r', b' ' + b'L' * 116 + b'\r',
                          b' DIRECT\r', b' FAILS\r', b' BUILT\r'])

    def test_results(self):
        main = self.r.stdout('MAIN').decode('latin-1').split('\r\n')
        rows = [
            ('exact_command', main[0:2], [self.NOW_WHAT, 'run 0']),
            ('123_characters_run', main[2:4], [self.LONGEST, 'run 0']),
            ('124_characters_refused', main[4:5], ['run -1']),
            # The interpreter ran and said so on standard output (DOSBox's
            # words); there was no child, still 0.
            ('unknown_command', main[5:], ['Illegal command: NOSUCHPG.', 'run 0', '']),
            ('child_fails', self.r.stdout('FAILS').decode('latin-1').split('\r\n'),
             ['ARGREC FAILS', 'run 0', '']),
            ('comspec_unset', [self.r.stdout('NOSPEC')], [b'run -1\r\n']),
            ('comspec_names_no_file', [self.r.stdout('NOSHELL')], [b'run -1\r\n']),
            ('comspec_empty_in_a_child', self.r.stdout('SPAWN').decode('latin-1').split('\r\n')[:2],
             ['run -1', 'spawn 0 0']),
        ]
        for name, got, expected in rows:
            with self.subTest(name):
                self.assertEqual(got, expected, self.r.describe())
        self.assertEqual(self.r.status('DIRECT'), 5)

    def test_tail_as_the_interpreter_passes_it_on(self):
        rows = [('now_what', self.NOW_WHAT, 39), ('longest', self.LONGEST, 117)]
        for name, command, count in rows:
            with self.subTest(name):
                rec = self.record(command)
                self.assertEqual(rec['TAIL'][0], count)
                self.assertEqual(rec['PATH'], b'C:\\ARGREC.EXE')
                self.assertEqual(rec['CWD'], 'C:\\')

    def test_child_environment_holds_the_parents_strings(self):
        rows = [
            ('from_the_shell', self.NOW_WHAT,
             [b'PATH=Z:\\', b'COMSPEC=Z:\\COMMAND.COM', b'MARKER=from the batch']),
            ('built_block', 'ARGREC BUILT', [b'COMSPEC=Z:\\COMMAND.COM', b'only=lower', b'EMPTY=']),
        ]
        for name, command, strings in rows:
            with self.subTest(name):
                env = self.record(command)['ENV']
                self.assertEqual([s for s in env if s in strings], strings, env)


if __name__ == '__main__':
    unittest.main()
