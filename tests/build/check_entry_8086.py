#!/usr/bin/env python3
"""Checks that a DOS program's entry code runs on an 8086 until it has
found out whether the processor is a 386: every instruction from _start up
to the last branch to old_cpu, and the old_cpu path itself, must be 8086
code (no 386 operand or address size prefix, no 0Fh opcode, nothing the
186 added). A packed program (add_dos_program PACKED) runs its stub before
that entry: given its link too, every instruction of the stub must be 8086
code as well, and the stub must start the entry checked here.
usage: check_entry_8086.py PROGRAM.elf [PROGRAM.packed.elf]"""

import re
import subprocess
import sys

# First opcode bytes an 8086 does not have.
NOT_8086 = {0x0F, 0x66, 0x67, 0x64, 0x65, 0x60, 0x61, 0x62, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
            0xC0, 0xC1, 0xC8, 0xC9}


def symbols(elf):
    out = subprocess.check_output(['nm', elf], text=True)
    table = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def instructions(elf, start, stop):
    out = subprocess.check_output(['objdump', '-d', '-M', 'i8086', '--start-address=%d' % start,
                                   '--stop-address=%d' % stop, elf], text=True)
    found = []
    for line in out.splitlines():
        m = re.match(r'\s*([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)\s*(.*)', line)
        if m:
            found.append((int(m.group(1), 16), bytes.fromhex(m.group(2).replace(' ', '')), m.group(3)))
    return found


def main():
    elf = sys.argv[1]
    s = symbols(elf)
    for name in ('_start', 'old_cpu', 'old_cpu_message'):
        if name not in s:
            sys.exit('%s: no symbol %s' % (elf, name))
    entry = instructions(elf, s['_start'], s['old_cpu'])
    branches = [i for i, (_, _, text) in enumerate(entry) if re.match(r'j\w+\s+[0-9a-f]+ <old_cpu>', text)]
    if len(branches) < 2:
        sys.exit('%s: the entry code does not branch to old_cpu for both older processors' % elf)
    checked = [(elf, i) for i in entry[:branches[-1] + 1] + instructions(elf, s['old_cpu'], s['old_cpu_message'])]
    if len(sys.argv) > 2:
        packed = sys.argv[2]
        p = symbols(packed)
        for name in ('_stub_entry', '_stub_end', '__unpacked_start'):
            if name not in p:
                sys.exit('%s: no symbol %s' % (packed, name))
        if p['__unpacked_start'] != s['_start']:
            sys.exit('%s: the stub starts %04x, not _start' % (packed, p['__unpacked_start']))
        stub = instructions(packed, p['_stub_entry'], p['_stub_end'])
        if sum(len(b) for _, b, _ in stub) != p['_stub_end'] - p['_stub_entry']:
            sys.exit('%s: the stub does not disassemble as one run of instructions' % packed)
        checked += [(packed, i) for i in stub]
    bad = [(f, a, t) for f, (a, b, t) in checked if b[0] in NOT_8086]
    for f, a, t in bad:
        print('%s: %04x: %s is not 8086 code' % (f, a, t))
    print('%s: %d instructions checked, %d not 8086' % (' '.join(sys.argv[1:]), len(checked), len(bad)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
