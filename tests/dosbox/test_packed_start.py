"""The packed EXPLODE.EXE started short of memory, through RUNENV: with
just what its header asks DOS for (the expanded program and the stub's
room), the stub checks and expands it, and the program's start-up finds no
64 KB segment: EXPLODE says so in its own words, with its memory status
(12), where the installers and WINPROBE end through "Abnormal program
termination"; with less than the header asks for, DOS does not load it."""

import struct
import unittest

import dosbox_harness as h
import test_probe

SHORT_AT_START = b'EXPLODE: not enough memory to start (it needs 64 KB)\r\n'
OLD = b'old bytes\r\n'


def disk_file(name):
    with open(h.built('dist', 'disk', name), 'rb') as f:
        return f.read()


def paragraphs_to_load(exe, whole_pages=False):
    """PSP, load module and minimum allocation, in paragraphs, from the MZ
    header. MS-DOS takes the load module's exact length; DOSBox counts its
    last page of 512 bytes whole (whole_pages), up to 31 paragraphs more."""
    last, pages, _, header, minimum = struct.unpack_from('<5H', exe, 2)
    load = (pages - 1) * 512 + (last if last and not whole_pages else 512) - 16 * header
    return 0x10 + (load + 15) // 16 + minimum


class ShortOfMemory(unittest.TestCase):
    def test_its_own_line_with_the_minimum_and_no_load_below_it(self):
        explode = h.dos_exe('EXPLODE.EXE')
        with open(explode, 'rb') as f:
            exe = f.read()
        need, dosbox_need = paragraphs_to_load(exe), paragraphs_to_load(exe, whole_pages=True)
        # The child's environment and its block headers come out of what
        # RUNENV leaves as well: a few paragraphs more for those. Less than
        # MS-DOS's own figure must not load on either.
        rows = (('LOADS', dosbox_need + 0x20), ('NOLOAD', need - 0x10))
        self.assertLess(dosbox_need + 0x20, 0x1000, 'the minimum allocation should be under 64 KB')
        inputs, script = {}, []
        for name, leave in rows:
            inputs[name] = test_probe.plan(name, [], None, leave, program='C:\\EXPLODE.EXE',
                                           tail=' C:\\GOOD.CMP C:\\OUT\\OLD.WAV')
            script.append(h.run_line('C:\\RUNENV.EXE ' + h.stdin_file(name), name + 'R'))
        r = h.run_dos(drives={'C': {'RUNENV.EXE': h.dos_exe('RUNENV.EXE'), 'EXPLODE.EXE': explode,
                                    'GOOD.CMP': disk_file('BUZZER.CMP'),
                                    'OUT\\OLD.WAV': OLD}},
                      cwd='C:\\', script=script, inputs=inputs, timeout=120)
        for name, _ in rows:
            self.assertEqual(r.status(name + 'R'), 0, 'RUNENV said: %r%s' % (r.stdout(name + 'R'), r.describe()))
        loads = test_probe.parse_result(r.stdout('LOADS'))
        self.assertEqual((loads['exec'], loads['status'], loads['mode']), (0, 12, 0), r.describe())
        self.assertEqual(r.stdout('LOADSO'), SHORT_AT_START)
        self.assertEqual(r.stdout('LOADSE'), b'')
        noload = test_probe.parse_result(r.stdout('NOLOAD'))
        self.assertEqual(noload['exec'], 8, r.describe())  # DOS: insufficient memory
        self.assertEqual(r.read('C:\\OUT\\OLD.WAV'), OLD)


if __name__ == '__main__':
    unittest.main()
