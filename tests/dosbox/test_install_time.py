"""The instruction counts behind the install-time model, on DOS: TICKS.EXE
with bench/dosbox_rate.py counts a program of known instructions right at
any rate, and EXPLODE's whole run in DOSBox agrees with the model's count
for it (callgrind's count of the decoding plus the run overhead kept in
bench/recorded-figures.md), so that the counter cannot drift from what EXPLODE runs."""

import os
import subprocess
import sys
import tempfile
import unittest

import dosbox_harness as h

sys.path.insert(0, os.path.join(h.source_dir(), 'bench'))
import dosbox_rate  # noqa: E402
import install_time  # noqa: E402

# Within this of each other: DOSBox's count of EXPLODE and the model's. The
# two differ by about 2% where measured (DOSBox more: the 16-bit code's
# operand prefixes aside, -m16 and -m32 code are not instruction for
# instruction the same).
AGREEMENT = 0.05
# EXPLODE's own run may grow by this much over the recorded figure before
# the recorded table has to be made again.
OVERHEAD_GROWTH = 0.10


def loop_program(outer, inner):
    """A .COM program of 2 + outer * (inner + 3) instructions:
    mov dx,outer / 1: mov cx,inner / 2: loop 2 / dec dx / jnz 1 / int 20h."""
    return (bytes([0xBA]) + outer.to_bytes(2, 'little')
            + bytes([0xB9]) + inner.to_bytes(2, 'little')
            + bytes([0xE2, 0xFE, 0x4A, 0x75, 0xF8, 0xCD, 0x20]))


class TimerCounts(unittest.TestCase):
    def test_programs_of_known_length(self):
        with tempfile.TemporaryDirectory() as tmp:
            programs = {}
            for name, outer, inner in (('SHORT', 1, 1), ('LOOP', 20, 10000)):
                path = os.path.join(tmp, name + '.COM')
                with open(path, 'wb') as f:
                    f.write(loop_program(outer, inner))
                programs[name] = (path, 2 + outer * (inner + 3))
            for cycles in (1000, 5000):
                counts, _ = dosbox_rate.count(
                    {name + '.COM': path for name, (path, _) in programs.items()},
                    ['C:\\SHORT.COM', 'C:\\LOOP.COM'], cycles, h.dos_exe('TICKS.EXE'))
                with self.subTest(cycles=cycles):
                    # Starting and ending a program costs DOSBox a few of its
                    # clock's cycles, within a tenth of its millisecond.
                    self.assertLess(abs(counts[0] - programs['SHORT'][1]), cycles // 10, counts)
                    expected = programs['LOOP'][1]
                    self.assertLess(abs(counts[1] - expected), expected * 0.005, counts)


def counted(cmp):
    counter = h.built('tools', 'cmpcount32')
    out = subprocess.run([os.path.join(h.source_dir(), 'bench', 'count_decode.sh'), cmp],
                         env=dict(os.environ, CMPCOUNT32=counter),
                         check=True, capture_output=True, text=True).stdout
    return int(out.splitlines()[1].split()[2])


def readme_overhead():
    with open(os.path.join(h.source_dir(), 'bench', 'recorded-figures.md')) as f:
        return install_time.readme_figures(f.read())[1]


class ModelAgrees(unittest.TestCase):
    def test_explode_on_package_files(self):
        explode = h.built('dist', 'disk', 'EXPLODE.EXE')
        overhead = readme_overhead()
        for name in ('BUZZER.CMP', 'VELMORA.CMP'):
            cmp = h.built('dist', 'disk', name)
            dosbox = dosbox_rate.instructions(explode, cmp, 1000, 1, h.dos_exe('TICKS.EXE'))[0]
            model = counted(cmp) + overhead
            with self.subTest(file=name):
                self.assertLess(abs(dosbox / model - 1), AGREEMENT,
                                '%s: DOSBox %d, the model %d' % (name, dosbox, model))

    def test_explode_run_overhead_is_the_readmes(self):
        explode = h.built('dist', 'disk', 'EXPLODE.EXE')
        overhead = readme_overhead()
        with tempfile.TemporaryDirectory() as tmp:
            empty = os.path.join(tmp, 'EMPTY')
            cmp = os.path.join(tmp, 'EMPTY.CMP')
            open(empty, 'wb').close()
            subprocess.run([h.built('tools', 'cmppack'), 'pack', empty, cmp],
                           check=True, stdout=subprocess.DEVNULL)
            runs = dosbox_rate.instructions(explode, cmp, 1000, 2, h.dos_exe('TICKS.EXE'))
            own = min(runs) - counted(cmp)
        self.assertLessEqual(own, overhead * (1 + OVERHEAD_GROWTH),
                             "EXPLODE's own run takes %d instructions, the recorded table %d:"
                             " make the table again (bench/bench.sh --readme)" % (own, overhead))


if __name__ == '__main__':
    unittest.main()
