#!/usr/bin/env python3
"""The entry code's clear of .bss (dos/start_dos.cpp), run in an x86
emulator (python3-unicorn) on the built programs as DOS loads them, in
exactly the memory their headers ask for, filled with noise first (DOSBox's
memory is mostly zero already, so a clear that stops short passes there):
when the entry calls dos_start, every byte of .bss is zero, and above it
only the up to three bytes the last four-byte move may reach and the call's
return address have changed. EXPLODE runs from its packed stub on.

Environment: DOS_OUTPUT_DIR (the built programs)."""

import os
import random
import unittest

from unicorn.x86_const import UC_X86_REG_SP

from check_entry_8086 import symbols
from test_packed import PSP_SEGMENT, emulate, header

OUT = os.environ.get('DOS_OUTPUT_DIR', 'build/dos')

# (program, the file DOS loads, the linked program's symbols)
PROGRAMS = [
    ('EXPLODE, packed', 'EXPLODE.EXE', 'EXPLODE.elf'),
    ('WAVINST', 'WAVINST.EXE', 'WAVINST.elf'),
    ('HLPINST', 'HLPINST.EXE', 'HLPINST.elf'),
    ('WINPROBE', 'WINPROBE.EXE', 'WINPROBE.elf'),
]


def noise(seed, exe):
    """What emulate() fills the program's block with, from the PSP on."""
    h = header(exe)
    size = 0x100 + ((h['load'] + 15) // 16 + h['min']) * 16
    r = random.Random(seed)
    return bytes(r.randrange(256) for _ in range(size))


class BssClear(unittest.TestCase):
    def test_bss_is_zero_when_dos_start_runs(self):
        for name, exe_name, elf_name in PROGRAMS:
            with self.subTest(name):
                with open(os.path.join(OUT, exe_name), 'rb') as f:
                    exe = f.read()
                sym = symbols(os.path.join(OUT, elf_name))
                start, end = sym['__bss_start'], sym['__bss_end']
                self.assertGreater(end - start, 3, 'a .bss too small to tell a short clear')
                seed = 7
                mu, _, faults = emulate(exe, sym['dos_start'], poison_seed=seed, guard_stack=False)
                self.assertEqual(faults, [])
                base = PSP_SEGMENT * 16
                bss = bytes(mu.mem_read(base + start, end - start))
                left = [start + i for i, b in enumerate(bss) if b]
                self.assertEqual(left[:4], [], 'bytes of .bss left as they were (.bss %04X-%04X)' % (start, end))
                # Above .bss: the last move's reach, then nothing written up
                # to the return address the call to dos_start pushed.
                sp = mu.reg_read(UC_X86_REG_SP)
                reach = start + (end - start + 3) // 4 * 4
                self.assertLess(reach, sp)
                now, before = bytes(mu.mem_read(base + reach, sp - reach)), noise(seed, exe)[reach:sp]
                written = [reach + i for i in range(len(now)) if now[i] != before[i]]
                self.assertEqual(written[:4], [], 'written above .bss (%04X-%04X)' % (start, end))


if __name__ == '__main__':
    unittest.main()
