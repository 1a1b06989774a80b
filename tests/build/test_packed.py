#!/usr/bin/env python3
"""The packed DOS programs (add_dos_program PACKED): the stub of
dos/packed_stub.S run instruction by instruction in an x86 emulator
(python3-unicorn) on a packed program as DOS loads it, with only the memory
its MZ header asks for, until it jumps to the program's entry. The image it
leaves must be the linked program's byte for byte, and a reference decoder
written here from the form (tools/imagepack/image_lz.h), not from the
packer, must read the same stream to the same bytes and count the same
instructions as the emulator.

Environment: DOS_OUTPUT_DIR (the built programs), and for the synthetic
images IMAGEPACK, AS, LD, OBJCOPY, STUB (dos/packed_stub.S) and PACKED_LD
(cmake/dos_packed.ld)."""

import os
import random
import re
import subprocess
import tempfile
import unittest

from unicorn import (Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR, UC_HOOK_MEM_READ, UC_HOOK_MEM_WRITE,
                     UC_MEM_WRITE)
from unicorn.x86_const import (UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_CS,
                               UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_SP, UC_X86_REG_IP,
                               UC_X86_REG_EFLAGS)

IMAGE_BASE = 0x100
HEADER_LOADED = 16            # the header's last bytes, which DOS loads in front of the stub
PSP_SEGMENT = 0x1000          # where the emulated DOS puts the PSP
STUB_STACK = 512              # kept free below the stub's stack for interrupts
DF = 0x400

OUT = os.environ.get('DOS_OUTPUT_DIR', 'build/dos')


def word(b, at):
    return b[at] | b[at + 1] << 8


def header(exe):
    h = {name: word(exe, 2 * i) for i, name in enumerate(
        ('magic', 'last', 'pages', 'relocations', 'paragraphs', 'min', 'max', 'ss', 'sp', 'sum', 'ip', 'cs'))}
    h['load'] = (h['pages'] - 1) * 512 + (h['last'] or 512) - 16 * h['paragraphs']
    return h


def last_call(image):
    """The place of the last call's E8h, counted from the image's second
    byte (0: none): where the stub's pass may stop. The same in the image
    with targets, as the pass never looks at an operand."""
    at, left, last = 1, len(image) - 5, 0
    while left > 0:
        left -= 1
        at += 1
        if image[at - 1] == 0xE8 and image[at - 2] == 0x66:
            last = at - 1
            at += 5
            left -= 5
    return last


def calls_back(out, seen, count):
    """The stub's last pass over the expanded image: each 32-bit near call
    (66h E8h) packed with its target as operand gets its rel32 back. It
    looks for E8h from the image's second byte up to the last call's, whose
    operand lies wholly inside the image."""
    count += 3  # mov di, mov cx, jcxz
    at, left = 1, last_call(out)
    if left == 0:
        seen.add('no place to scan')
        return bytes(out), seen, count
    count += 1  # mov al
    while True:
        count += 1  # jne; repne scasb counts a byte it looks at, and one more stopping at CX = 0
        found = False
        while left > 0:
            left -= 1
            count += 1
            at += 1
            if out[at - 1] == 0xE8:
                found = True
                break
        if not found:
            count += 1
            break
        count += 2  # cmpb, jne
        if out[at - 2] != 0x66:
            continue
        count += 6  # lea, sub, sbb, add, sub, ja
        after = 0x100 + at + 4
        value = (int.from_bytes(out[at:at + 4], 'little') - after) & 0xFFFFFFFF
        out[at:at + 4] = value.to_bytes(4, 'little')
        seen.add('call')
        at += 5
        left -= 5
        if left <= 0:
            break
    return bytes(out), seen, count


def expand(stream, length):
    """The reference decoder: the image, the features of the form it met and
    the stub's instructions for the stream (a rep counts one and one per
    byte, as the emulator counts it)."""
    out = bytearray()
    seen = set()
    count = 0
    i = 0
    bits = []  # of the word taken last, first bit first
    distance = None

    def take(n):
        nonlocal i
        if i + n > len(stream):
            raise ValueError('stream ends inside a token')
        i += n
        return stream[i - n:i]

    def bit():
        nonlocal count, bits
        count += 2  # add, jnz
        if not bits:
            count += 3  # lodsw, xchg, adc
            w = word(take(2), 0)
            bits = [w >> (15 - k) & 1 for k in range(16)]
            seen.add('refill')
        return bits.pop(0)

    def gamma():
        nonlocal count
        count += 4  # call, mov, the first jc, ret
        v = 1
        while not bit():
            v = v << 1 | bit()
            count += 2  # adc, jnc
            if v > 0xFFFF:
                raise ValueError('a count past 16 bits')
        if 0x100 < v <= 0xFFFF:
            seen.add('count above 256')
        if v >= 0x8000:
            seen.add('count of 16 bits')
        return v

    def copy(size):
        nonlocal count
        if distance is None:
            raise ValueError('a repeated distance before the first')
        if distance > len(out) or len(out) + size > length:
            raise ValueError('a copy from before the image or past its end')
        if distance < size:
            seen.add('overlapping copy')
        for _ in range(size):
            out.append(out[-distance])
        count += 4 + size  # mov, lea, rep movsb, xchg

    after_match = False  # the stream starts with a run of literals
    while True:
        if not after_match:
            size = gamma()
            seen.add('literals %d' % min(size, 3))
            out += take(size)
            count += 1 + size  # rep movsb
            if len(out) > length:
                raise ValueError('literals run past the image')
            new = bit()
            count += 1  # jc
            if not new:
                seen.add('repeat')
                copy(gamma())
                after_match = True
                continue
        else:
            new = bit()
            count += 1  # jnc
            if not new:
                after_match = False
                continue
        high = gamma()
        count += 2  # neg, jz
        if high == 256:
            if len(out) != length or i != len(stream):
                raise ValueError('the end where the image does not end')
            return calls_back(out, seen, count + 3)  # mov sp, mov ax, jmp
        if high > 256:
            raise ValueError('a distance past 64 KB')
        count += 3  # mov, lodsb, xchg
        distance = 0x10000 - ((256 - high) << 8 | take(1)[0])
        seen.add('distance %d' % distance)
        seen.add('distance gamma of %d bits' % high.bit_length())
        size = gamma() + 1
        count += 2  # inc, jmp
        copy(size)
        after_match = True


def emulate(exe, entry, poison_seed=1, guard_stack=True, dos=None):
    """Runs the packed program's stub as DOS would start it: PSP at
    PSP_SEGMENT, the load module behind it (as much of it as the file
    holds: DOS reads a file cut short to its end), a block of exactly the
    minimum allocation filled with noise, CS = DS = ES = SS = the PSP. Stops
    at the first instruction at entry after the start, or at INT 21h AH=4Ch.
    Returns the machine, the instruction count and the faults: any read or
    write outside the block's part past the PSP, data written into the
    stub's interrupt room (unless guard_stack is false). dos (a list) gets
    each INT 21h as (AH, what it wrote or its status)."""
    h = header(exe)
    psp = PSP_SEGMENT * 16
    block_end = psp + 0x100 + ((h['load'] + 15) // 16 + h['min']) * 16
    mu = Uc(UC_ARCH_X86, UC_MODE_16)
    mu.mem_map(0, 0x100000)
    noise = random.Random(poison_seed)
    mu.mem_write(psp, bytes(noise.randrange(256) for _ in range(block_end - psp)))
    psp_bytes = bytes(mu.mem_read(psp, 0x100))
    mu.mem_write(psp + IMAGE_BASE, exe[16 * h['paragraphs']:16 * h['paragraphs'] + h['load']])
    calls = dos if dos is not None else []
    for reg in (UC_X86_REG_DS, UC_X86_REG_ES):
        mu.reg_write(reg, PSP_SEGMENT)
    mu.reg_write(UC_X86_REG_SS, (PSP_SEGMENT + 0x10 + h['ss']) & 0xFFFF)
    mu.reg_write(UC_X86_REG_CS, (PSP_SEGMENT + 0x10 + h['cs']) & 0xFFFF)
    mu.reg_write(UC_X86_REG_SP, h['sp'])
    faults = []
    state = {'count': 0}
    start = psp + h['ip']
    stop = psp + entry

    def code(uc, address, size, _):
        if state['count'] > 0 and address == stop:
            uc.emu_stop()
            return
        state['count'] += 1
        if state['count'] > 5000000:
            faults.append('no end after 5 million instructions')
            uc.emu_stop()

    def access(uc, kind, address, size, value, _):
        if not (psp + IMAGE_BASE <= address and address + size <= block_end):
            faults.append('%s at %05X outside the program\'s memory' % ('write' if kind == UC_MEM_WRITE else 'read',
                                                                         address))
            uc.emu_stop()
        sp_linear = psp + h['sp']
        if guard_stack and kind == UC_MEM_WRITE and sp_linear - STUB_STACK <= address < sp_linear - 2:
            faults.append('write at %05X into the stack room' % address)
            uc.emu_stop()

    def interrupt(uc, number, _):
        ax = uc.reg_read(UC_X86_REG_AX)
        if number != 0x21:
            faults.append('INT %02Xh' % number)
            uc.emu_stop()
        elif ax >> 8 == 0x40:
            ds, dx, cx = (uc.reg_read(r) for r in (UC_X86_REG_DS, UC_X86_REG_DX, UC_X86_REG_CX))
            calls.append((0x40, uc.reg_read(UC_X86_REG_BX), bytes(uc.mem_read(ds * 16 + dx, cx))))
        elif ax >> 8 == 0x4C:
            calls.append((0x4C, ax & 0xFF))
            uc.emu_stop()
        else:
            faults.append('INT 21h AH=%02Xh' % (ax >> 8))
            uc.emu_stop()

    mu.hook_add(UC_HOOK_CODE, code)
    mu.hook_add(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, access)
    mu.hook_add(UC_HOOK_INTR, interrupt)
    mu.emu_start(start, 0x100000)
    if bytes(mu.mem_read(psp, 0x100)) != psp_bytes:
        faults.append('the PSP changed')
    return mu, state['count'], faults


def elf_symbol(packed_elf, name):
    out = subprocess.check_output(['nm', packed_elf], text=True)
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == name:
            return int(parts[0], 16)
    raise AssertionError('%s: no %s' % (packed_elf, name))


def stub_size(packed_elf):
    """Where the stream begins, counted from the stub's first byte (the
    stub's bytes and its message's), and its length (a byte of padding may
    follow, the check taking whole words)."""
    return (elf_symbol(packed_elf, '__stub_size') + elf_symbol(packed_elf, '__message_size'),
            elf_symbol(packed_elf, '__packed_size'))


def packed_stream(exe, stub_size):
    h = header(exe)
    body = exe[16 * h['paragraphs']:16 * h['paragraphs'] + h['load']]
    start = HEADER_LOADED + stub_size[0]
    return body[start:start + stub_size[1]]


def check_sums(exe):
    """The stub's two sums over the load module, written here from its
    comment: the words, and the running sum of them."""
    h = header(exe)
    body = exe[16 * h['paragraphs']:16 * h['paragraphs'] + h['load']]
    a = b = 0
    for i in range(0, len(body) - 1, 2):
        a = (a + word(body, i)) & 0xFFFF
        b = (b + a) & 0xFFFF
    return a, b


def damaged_status():
    """EXPLODE's status for a damaged EXPLODE.EXE, as explode/expand.h gives it."""
    source = os.environ.get('SOURCE_DIR', os.path.join(os.path.dirname(__file__), '..', '..'))
    with open(os.path.join(source, 'explode', 'expand.h')) as f:
        m = re.search(r'EXPLODE_PROGRAM_DAMAGED = (\d+)', f.read())
    return int(m.group(1))


class Explode(unittest.TestCase):
    """The packed EXPLODE.EXE expands to EXPLODE.unpacked.exe's image."""

    def setUp(self):
        with open(os.path.join(OUT, 'EXPLODE.EXE'), 'rb') as f:
            self.exe = f.read()
        with open(os.path.join(OUT, 'EXPLODE.unpacked.exe'), 'rb') as f:
            self.linked = f.read()
        self.stub = stub_size(os.path.join(OUT, 'EXPLODE.packed.elf'))

    def test_stub_leaves_the_linked_image_and_start_up_state(self):
        lh = header(self.linked)
        image = self.linked[32:]
        mu, count, faults = emulate(self.exe, lh['ip'])
        self.assertEqual(faults, [])
        self.assertEqual(bytes(mu.mem_read(PSP_SEGMENT * 16 + IMAGE_BASE, len(image))), image)
        self.assertEqual(mu.reg_read(UC_X86_REG_IP), lh['ip'])
        for reg in (UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS):
            self.assertEqual(mu.reg_read(reg), PSP_SEGMENT)
        self.assertEqual(mu.reg_read(UC_X86_REG_SP), lh['sp'])
        self.assertEqual(mu.reg_read(UC_X86_REG_EFLAGS) & DF, 0)
        # The reference decoder reads the same stream the same way; the
        # check costs what the build says.
        data, _, expected = expand(packed_stream(self.exe, self.stub), len(image))
        self.assertEqual(data, image)
        copied = (header(self.exe)['load'] - HEADER_LOADED) // 2
        check = elf_symbol(os.path.join(OUT, 'EXPLODE.packed.elf'), '__check_instructions')
        self.assertEqual(check, 7 + 4 * (header(self.exe)['load'] // 2))
        self.assertEqual(count, check + 9 + copied + expected)

    def test_sealed_so_that_the_check_passes(self):
        self.assertEqual(check_sums(self.exe), (0, 0))
        self.assertEqual(header(self.exe)['paragraphs'], 1)
        self.assertEqual(header(self.exe)['load'] % 2, 0)

    def test_a_damaged_copy_says_so_and_writes_nothing(self):
        """Bytes changed in what the check covers, and the file cut short:
        the stub writes its one line to standard output and ends with the
        status EXPLODE gives it, having written nothing into memory and run
        nothing of what it checked. Not the check's own instructions, exit
        and message (they run or are written before it can speak)."""
        elf = os.path.join(OUT, 'EXPLODE.packed.elf')
        unguarded = HEADER_LOADED + elf_symbol(elf, '_stub_checked') - elf_symbol(elf, '_stub_entry')
        message_at = HEADER_LOADED + elf_symbol(elf, '__stub_size')
        message_end = message_at + elf_symbol(elf, '__message_size')
        h = header(self.exe)
        body = 16 * h['paragraphs']
        # The header's loaded words DOS does not act on (checksum,
        # relocation table, overlay, the two sealing words); the stub past
        # the check; the stream's first, middle and last bytes.
        places = [0x12, 0x18, 0x1A, 0x1C, 0x1F] + list(range(body + unguarded, body + message_at))
        places += list(range(body + message_end, len(self.exe), 97)) + [len(self.exe) - 1]
        rows = [('byte %d' % at, self.exe[:at] + bytes([self.exe[at] ^ 0x21]) + self.exe[at + 1:])
                for at in places]
        rows += [('cut to %d bytes' % n, self.exe[:n]) for n in (len(self.exe) - 1, len(self.exe) - 2,
                                                                 len(self.exe) - 511, len(self.exe) // 2, 300)]
        status = damaged_status()
        for name, exe in rows:
            with self.subTest(name):
                seen = []
                mu, count, faults = emulate(exe, -1, poison_seed=self.seed_unlike(exe), dos=seen)
                self.assertEqual(faults, [])
                self.assertEqual(seen, [(0x40, 1, b'EXPLODE.EXE is damaged\r\n'), (0x4C, status)])
                self.assertLess(count, 7 + 4 * (h['load'] // 2) + 20, 'ran past the check')

    def seed_unlike(self, exe):
        """A seed of emulate's noise whose byte past a cut file's end is not
        the byte the cut took: noise equal to it would make the copy in
        memory whole, which no check can tell (one seed in 256)."""
        seed = len(exe)
        if len(exe) >= len(self.exe):
            return seed
        h = header(exe)
        at = IMAGE_BASE + len(exe) - 16 * h['paragraphs']
        while True:
            noise = random.Random(seed)
            if [noise.randrange(256) for _ in range(at + 1)][at] != self.exe[len(exe)]:
                return seed
            seed += 1

    def test_memory_asked_for_covers_the_program_as_linked(self):
        # What the program itself needs from DOS must not shrink: its image,
        # .bss and start-up stack, up to the start-up stack's top (both
        # headers round to paragraphs from where their own load ends, so
        # their sums may differ by less than one).
        ph, lh = header(self.exe), header(self.linked)
        self.assertGreaterEqual(ph['load'] + 16 * ph['min'], lh['sp'] - IMAGE_BASE)
        self.assertEqual((ph['max'], ph['relocations'], ph['cs'], ph['ss']), (0xFFFF, 0, 0xFFF0, 0xFFF0))

    def test_smaller_than_the_linked_program(self):
        self.assertLess(len(self.exe), len(self.linked))


def random_bytes(seed, n):
    r = random.Random(seed)
    return bytes(r.randrange(256) for _ in range(n))


def near_far(distance):
    block = random_bytes(7, 40)
    return block + random_bytes(8, distance - 40) + block + b'\x90'


def text(n):
    words = [b'EXPLODE', b'source', b'destination', b'not enough memory', b'\r\n', b'DOS ', b'file ']
    r = random.Random(5)
    out = bytearray()
    while len(out) < n:
        out += r.choice(words)
    return bytes(out[:n])


def calls(n):
    """n 32-bit near calls to two routines, between a few other bytes."""
    out = bytearray()
    r = random.Random(7)
    for i in range(n):
        out += bytes(r.randrange(256) for _ in range(r.randrange(4)))
        target = 0x100 + (0x40 if i % 2 else 0x1000)
        rel = (target - (0x100 + len(out) + 6)) & 0xFFFFFFFF
        out += b'\x66\xE8' + rel.to_bytes(4, 'little')
    return bytes(out)


def far_block(gap):
    """A block of 40 bytes again after gap bytes of one value."""
    block = random_bytes(11, 40)
    return block + bytes(gap) + block + b'\x90'


# (name, image, features of the form the stream must use)
CASES = [
    ('one byte', b'\xC3', {'literals 1', 'no place to scan'}),
    ('short runs and near copies', b'\x55\x89\xE5' * 20 + b'\xC3', {'distance 3', 'overlapping copy'}),
    ('a run of 100 literals', random_bytes(1, 100) + random_bytes(1, 100), {'literals 3', 'distance 100'}),
    ('literals of a count above 8 bits', random_bytes(2, 3000) + random_bytes(2, 60),
     {'count above 256', 'distance 3000', 'refill'}),
    ('a match of 150 bytes', random_bytes(3, 30) * 6 + b'\x01', {'distance 30', 'overlapping copy'}),
    ('a run of one byte above 8 bits', b'\x01' + bytes(6000) + b'\x02', {'count above 256', 'distance 1'}),
    ('a run of one byte of 16 bits', b'\x01' + bytes(40000) + b'\x02', {'count of 16 bits', 'distance 1'}),
    ('farthest distance of one bit', near_far(256), {'distance 256', 'distance gamma of 1 bits'}),
    ('nearest distance of the second page', near_far(257), {'distance 257', 'distance gamma of 2 bits'}),
    ('farthest distance of the second page', near_far(512), {'distance 512', 'distance gamma of 2 bits'}),
    ('nearest distance of the third page', near_far(513), {'distance 513', 'distance gamma of 2 bits'}),
    ('a distance of an eight-bit gamma', far_block(60000), {'distance 60040', 'distance gamma of 8 bits'}),
    ('one byte changed in a repeated record', (random_bytes(6, 24) + b'\x00' + random_bytes(10, 24)) * 2
     + random_bytes(6, 24) + b'\x01' + random_bytes(10, 24), {'repeat'}),
    ('ends in a copy', random_bytes(4, 50) * 2, {'distance 50'}),
    ('large compressible image', text(45000), {'literals 1', 'literals 3', 'repeat', 'refill', 'distance gamma of 8 bits'}),
    ('calls to two routines from many places', calls(40), {'call'}),
    ('calls back to back, operands holding E8h and 66h', (b'\x66\xE8\xE8\x66\xE8\x00' + b'\xE8') * 30 + b'\xC3',
     {'call'}),
    ('a call whose operand runs past the end', calls(3) + b'\x66\xE8\x10\x00\x00', {'call'}),
    ('a call whose operand ends the image', calls(3) + b'\x66\xE8\x10\x00\x00\x00', {'call'}),
    ('a call at the first byte, E8h without 66h', b'\xE8\x10\x00\x00\x00\x66' + calls(2), {'call'}),
    ('five bytes, none scanned', b'\x66\xE8\x66\xE8\x00', {'no place to scan'}),
    ('six bytes, no call', b'\x90\x66\xE8\x01\x02\x03', {'no place to scan'}),
    ('one call, then E8h bytes and no other call', b'\x90' + calls(1) + b'\xE8\x00' * 4 + b'\x66\xE8\x01\x02',
     {'call'}),
]


def linked_exe(image, bss=0):
    """A program as cmake/dos.ld lays it out: entry at 0100h, the start-up
    stack 1 KB above its .bss."""
    end = IMAGE_BASE + len(image)
    sp = (end + bss + 1024 + 15) // 16 * 16
    size = 32 + len(image)
    fields = [0x5A4D, size % 512, (size + 511) // 512, 0, 2, (sp - end + 15) // 16, 0xFFFF, 0xFFF0, sp, 0,
              IMAGE_BASE, 0xFFF0, 0x1C, 0, 0, 0]
    return b''.join(v.to_bytes(2, 'little') for v in fields) + image


def pack(folder, exe):
    """imagepack and the link of add_dos_program PACKED; returns the packed
    program (or raises CalledProcessError with what the tools said)."""
    linked = os.path.join(folder, 'P.unpacked.exe')
    with open(linked, 'wb') as f:
        f.write(exe)
    subprocess.run([os.environ['IMAGEPACK'], linked, folder + '/p.s', 'P.EXE'], check=True, capture_output=True,
                   text=True)
    return link_packed(folder), stub_size(folder + '/p.elf')


def link_packed(folder):
    """The link of add_dos_program PACKED of the stream in folder/p.s;
    returns the packed program."""
    env = os.environ
    steps = [[env['AS'], '--32', '-o', folder + '/p.o', folder + '/p.s'],
             [env['AS'], '--32', '-o', folder + '/stub.o', env['STUB']],
             [env['LD'], '-m', 'elf_i386', '-nostdlib', '--no-warn-rwx-segments', '-T', env['PACKED_LD'],
              '-o', folder + '/p.elf', folder + '/stub.o', folder + '/p.o'],
             [env['OBJCOPY'], '-O', 'binary', folder + '/p.elf', folder + '/P.EXE'],
             [env['IMAGEPACK'], '--seal', folder + '/P.EXE']]
    for step in steps:
        subprocess.run(step, check=True, capture_output=True, text=True)
    with open(folder + '/P.EXE', 'rb') as f:
        return f.read()


# A stream written by hand from the form: literals "AB" (gamma 2: 0 0 1),
# a new distance (flag 1) of 2 (gamma 1: 1, low byte FEh) and length 6
# (gamma 5: 0 0 0 1 1), literals (flag 0) "C" (gamma 1), the end (flag 1,
# gamma 256: sixteen 0s and a 1). Its bits, first first, fill the word
# D8h 38h (0011 1000 1101 1000) and three of the next, 04h 00h.
BY_HAND = bytes.fromhex('d838') + b'AB' + b'\xFE' + b'C' + bytes.fromhex('0400')
BY_HAND_IMAGE = b'ABABABABC'


def link_stream(folder, stream, image_length, calls_scan=0):
    """A packed program of a stream made elsewhere: the symbols imagepack
    would give it (entry at 0100h, the start-up stack of linked_exe), then
    the link of add_dos_program PACKED."""
    sp = header(linked_exe(bytes(image_length)))['sp']
    lines = ['  .globl __unpacked_start, __unpacked_stack, __unpacked_end, __packed_size, __calls_scan',
             '  .set __unpacked_start, 0x100', '  .set __unpacked_stack, 0x%X' % sp,
             '  .set __unpacked_end, 0x%X' % (IMAGE_BASE + image_length), '  .set __packed_size, %d' % len(stream),
             '  .set __calls_scan, %d' % calls_scan, '  .globl __message_size', '  .set __message_size, 5',
             '  .section .stub_message,"a"', '  .ascii "bad\\r\\n"', '  .section .packed,"a"',
             '  .byte ' + ','.join(str(b) for b in stream)]
    with open(folder + '/p.s', 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return link_packed(folder)


class Form(unittest.TestCase):
    """The reference decoder on a stream written by hand from the form."""

    def test_a_stream_written_by_hand(self):
        data, seen, _ = expand(BY_HAND, len(BY_HAND_IMAGE))
        self.assertEqual(data, BY_HAND_IMAGE)
        self.assertLessEqual({'distance 2', 'overlapping copy', 'literals 1', 'literals 2'}, seen)

    def test_a_stream_that_does_not_end_with_the_image_is_refused(self):
        with self.assertRaises(ValueError):
            expand(BY_HAND, len(BY_HAND_IMAGE) + 1)


@unittest.skipUnless('IMAGEPACK' in os.environ, 'needs the tools (IMAGEPACK, AS, LD, OBJCOPY, STUB, PACKED_LD)')
class Images(unittest.TestCase):
    """Images made to take every path of the stub, packed and run."""

    def test_each_image_comes_back(self):
        for name, image, features in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                exe, stub = pack(folder, linked_exe(image))
                data, seen, expected = expand(packed_stream(exe, stub), len(image))
                self.assertEqual(data, image)
                self.assertLessEqual(features, seen)
                mu, count, faults = emulate(exe, IMAGE_BASE, poison_seed=len(image))
                self.assertEqual(faults, [])
                self.assertEqual(bytes(mu.mem_read(PSP_SEGMENT * 16 + IMAGE_BASE, len(image))), image)
                self.assertEqual(mu.reg_read(UC_X86_REG_SP), header(linked_exe(image))['sp'])
                self.assertEqual(check_sums(exe), (0, 0))
                load = header(exe)['load']
                self.assertEqual(count, 7 + 4 * (load // 2) + 9 + (load - HEADER_LOADED) // 2 + expected)

    def test_the_stub_expands_a_stream_written_by_hand(self):
        with tempfile.TemporaryDirectory() as folder:
            exe = link_stream(folder, BY_HAND, len(BY_HAND_IMAGE))
        mu, _, faults = emulate(exe, IMAGE_BASE)
        self.assertEqual(faults, [])
        self.assertEqual(bytes(mu.mem_read(PSP_SEGMENT * 16 + IMAGE_BASE, len(BY_HAND_IMAGE))), BY_HAND_IMAGE)

    def test_a_large_bss_is_kept_in_the_minimum_allocation(self):
        image = text(2000)
        with tempfile.TemporaryDirectory() as folder:
            exe, _ = pack(folder, linked_exe(image, bss=40000))
        h, lh = header(exe), header(linked_exe(image, bss=40000))
        self.assertEqual(h['sp'], lh['sp'])
        self.assertGreaterEqual(h['load'] + 16 * h['min'], lh['load'] + 16 * lh['min'])

    def test_an_image_whose_expansion_cannot_fit_the_segment_fails_the_link(self):
        # Random bytes pack to more than they are: the copy above the image
        # would not fit 64 KB with the stub's stack.
        with tempfile.TemporaryDirectory() as folder:
            with self.assertRaises(subprocess.CalledProcessError) as failed:
                pack(folder, linked_exe(random_bytes(9, 40000)))
        self.assertIn('does not fit one 64 KB segment', failed.exception.stderr)

    def test_a_program_not_laid_out_by_dos_ld_is_refused(self):
        good = linked_exe(b'\xC3' * 10)
        rows = [('not MZ', b'ZM' + good[2:]),
                ('relocations', good[:6] + b'\x01\x00' + good[8:]),
                ('CS not the PSP', good[:22] + b'\x00\x00' + good[24:]),
                ('shorter than its header says', good[:-1]),
                ('header alone', good[:32])]
        for name, exe in rows:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                with self.assertRaises(subprocess.CalledProcessError) as failed:
                    pack(folder, exe)
                self.assertIn('imagepack:', failed.exception.stderr)
                self.assertFalse(os.path.exists(folder + '/p.s'))


if __name__ == '__main__':
    unittest.main()
