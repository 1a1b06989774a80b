"""WINPROBE.EXE in DOSBox, started by the RUNENV helper: the environment
block it gets (lower-case names and empty values, which DOSBox's SET cannot
make), the INT 2Fh AX=1600h answer, its standard output and error sent to
files, and a start with too little memory. All cases share one DOSBox run;
each case is one RUNENV call with a plan file of its own."""

import unittest

import dosbox_harness as h

ABNORMAL = b'Abnormal program termination\r\n'
PROGRAM = 'C:\\WINPROBE.EXE'
PLAIN_DOS = ['PATH=Z:\\', 'COMSPEC=Z:\\COMMAND.COM']

# (name, environment strings, INT 2Fh: AX to answer / 'count' to pass the
# call on and count it / None for no handler, status, INT 2Fh calls seen).
# A row decided by a variable gets the answer AL = 00h, so a query issued
# anyway would also turn its status to 0.
CASES = [
    ('LOWER', PLAIN_DOS + ['windir=C:\\WINDOWS'], 0x0000, 1, 0),
    ('UPPER', PLAIN_DOS + ['WINDIR=C:\\WINDOWS'], 0x0000, 1, 0),
    ('BOTH', ['windir=C:\\WINDOWS', 'WINDIR=C:\\WINDOWS'], 0x1600, 1, 0),
    ('LBLANK', ['windir= '], 0x1600, 1, 0),
    ('UBLANK', ['WINDIR= '], 0x1600, 1, 0),
    ('LEMPTYU', ['windir=', 'WINDIR=C:\\WIN'], 0x1600, 1, 0),
    ('EMPTY0', ['windir=', 'WINDIR='], 0x1600, 0, 1),
    ('EMPTY3', ['windir=', 'WINDIR='], 0x0A03, 1, 1),
    # The previous row left AL = 03h on INT 2Fh: a vector not put back would
    # show here.
    ('PLAIN', PLAIN_DOS, None, 0, 0),
    ('PASS', PLAIN_DOS, 'count', 0, 1),
    ('MIXED', ['Windir=C:\\WINDOWS'], 0x1600, 0, 1),
    ('LONGER', ['windirx=C:\\WINDOWS'], 0x1600, 0, 1),
    ('SHORTER', ['windi=C:\\WINDOWS'], 0x1600, 0, 1),
    ('ODDNAME', ['=windir', 'X=windir=1'], 0x1600, 0, 1),
    ('NOSTRS', [], 0x0A03, 1, 1),
    ('AL80', PLAIN_DOS, 0x1680, 0, 1),
    ('AL03', PLAIN_DOS, 0x0A03, 1, 1),
    ('AL01', PLAIN_DOS, 0x1601, 1, 1),
    ('ALFF', PLAIN_DOS, 0x16FF, 1, 1),
    ('AL04', PLAIN_DOS, 0x0004, 1, 1),
    ('SAME', PLAIN_DOS, 0x1600, 0, 1),
    ('AH03', PLAIN_DOS, 0x0380, 0, 1),
    ('AH0A', PLAIN_DOS, 0x0A00, 0, 1),
]

SHELL_STRINGS = ['windir= ', 'Windir=C:\\WIN', '=odd', 'windirx=', 'COMSPEC=Z:\\COMMAND.COM']

# Enough to load WINPROBE (its image, .bss and start-up stack) but not the
# 64 KB segment it then asks for; and enough for that segment too.
SHORT_PARAGRAPHS = 0x0800
ENOUGH_PARAGRAPHS = 0x1100


def plan(name, strings, mux, leave=None, program=PROGRAM, tail=None):
    lines = ['run ' + program,
             'result ' + h.stdout_file(name),
             'stdout ' + h.stdout_file(name + 'O'),
             'stderr ' + h.stdout_file(name + 'E')]
    lines += ['env ' + s for s in strings]
    if mux == 'count':
        lines.append('count')
    elif mux is not None:
        lines.append('hook %04X' % mux)
    if leave is not None:
        lines.append('leave %04X' % leave)
    if tail is not None:
        lines.append('tail ' + tail)
    return ('\r\n'.join(lines) + '\r\n').encode('latin-1')


def parse_result(data):
    out = {}
    for line in data.decode('latin-1').splitlines():
        key, _, value = line.partition(' ')
        out[key] = int(value)
    return out


class ProbeInDosbox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        rows = [(name, strings, mux, None) for name, strings, mux, _, _ in CASES]
        rows += [('SHORT', PLAIN_DOS + ['windir=C:\\WINDOWS'], 0x0A03, SHORT_PARAGRAPHS),
                 ('ENOUGH', PLAIN_DOS + ['windir=C:\\WINDOWS'], 0x0000, ENOUGH_PARAGRAPHS)]
        inputs = {}
        script = []
        for name, strings, mux, leave in rows:
            inputs[name] = plan(name, strings, mux, leave)
            script.append(h.run_line('C:\\RUNENV.EXE ' + h.stdin_file(name), name + 'R'))
        # The helper itself: the shell's SET lists the block it was given,
        # which shows that the strings arrive byte for byte, that the tail
        # reaches the child and that standard output goes to the file.
        inputs['SETENV'] = plan('SETENV', SHELL_STRINGS, None,
                                program='Z:\\COMMAND.COM', tail=' /C SET')
        script.append(h.run_line('C:\\RUNENV.EXE ' + h.stdin_file('SETENV'), 'SETENVR'))
        cls.r = h.run_dos(
            drives={'C': {'RUNENV.EXE': h.dos_exe('RUNENV.EXE'),
                          'WINPROBE.EXE': h.dos_exe('WINPROBE.EXE')}},
            script=script, inputs=inputs, timeout=90)

    def outcome(self, name):
        r = self.r
        self.assertEqual(r.status(name + 'R'), 0,
                         'RUNENV said: %r%s' % (r.stdout(name + 'R'), r.describe()))
        result = parse_result(r.stdout(name))
        self.assertEqual(result['exec'], 0, r.describe())
        self.assertEqual(result['mode'], 0)
        return result

    def test_helper_hands_over_environment_tail_and_output(self):
        self.outcome('SETENV')
        expected = ''.join(s + '\r\n' for s in SHELL_STRINGS).encode('latin-1')
        self.assertEqual(self.r.stdout('SETENVO'), expected)

    def test_status_from_environment_then_query(self):
        for name, _, _, status, calls in CASES:
            with self.subTest(name):
                result = self.outcome(name)
                self.assertEqual(result['status'], status)
                self.assertEqual(result['mux'], calls)

    def test_nothing_on_stdout_or_stderr(self):
        for name in [c[0] for c in CASES] + ['ENOUGH']:
            with self.subTest(name):
                self.assertEqual(self.r.stdout(name + 'O'), b'')
                self.assertEqual(self.r.stdout(name + 'E'), b'')

    def test_too_little_memory_is_abnormal_termination(self):
        result = self.outcome('SHORT')
        self.assertEqual(result['status'], 3)
        self.assertEqual(result['mux'], 0)
        self.assertEqual(self.r.stdout('SHORTE'), ABNORMAL)
        self.assertEqual(self.r.stdout('SHORTO'), b'')

    def test_memory_left_for_the_whole_segment_starts_normally(self):
        result = self.outcome('ENOUGH')
        self.assertEqual(result['status'], 1)
        self.assertEqual(result['mux'], 0)


if __name__ == '__main__':
    unittest.main()
