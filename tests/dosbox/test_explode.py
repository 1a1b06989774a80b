"""EXPLODE.EXE and the install disk on DOS: a whole installation from the
floppy image, every file of the second corpus, and each way an expansion can
fail, which must leave the old destination as it was and no temporary
file."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

import dosbox_harness as h
sys.path.insert(0, os.path.join(h.source_dir(), 'disk'))
import cmp_tool  # noqa: E402
import mtools  # noqa: E402
import test_probe

FILES = h.payload()
OLD = b'the old file\r\n'


def disk_file(name):
    with open(h.built('dist', 'disk', name), 'rb') as f:
        return f.read()


def explode_onto_b(image, script, more=None):
    """Runs SCRIPT at A:\\, which holds EXPLODE.EXE, BUZZER.CMP and the
    files of MORE, with the floppy image IMAGE as drive B:."""
    a = {'EXPLODE.EXE': h.dos_exe('EXPLODE.EXE'), 'BUZZER.CMP': disk_file('BUZZER.CMP')}
    a.update(more or {})
    return h.run_dos(drives={'A': a, 'B': image}, cwd='A:\\', script=script, timeout=120)


def old_format(cmp, version):
    """The data of a current .CMP behind a header of the format's versions
    1 and 2: "CMP" ^Z, version, method, 2 reserved bytes, 32-bit length and
    CRC-32, time, date (a CRC, time and date of zeros: such a file is
    refused by its version before they count)."""
    found = cmp_tool.facts(h.built('tools', 'cmppack'))
    at = found['length_at']
    method = cmp[2] & 15
    length = int.from_bytes(cmp[at:at + 3], 'little')
    return (b'CMP\x1a' + bytes([version, method, 0, 0]) + length.to_bytes(4, 'little') + bytes(8)
            + cmp[found['header_bytes']:])


def stored_cmp(data):
    """data packed by the build's cmppack with the stored method."""
    with tempfile.TemporaryDirectory() as tmp:
        raw, cmp = os.path.join(tmp, 'raw'), os.path.join(tmp, 'raw.cmp')
        with open(raw, 'wb') as f:
            f.write(data)
        subprocess.run([h.built('tools', 'cmppack'), 'pack', '-m', 'stored', raw, cmp], check=True,
                       stdout=subprocess.DEVNULL)
        with open(cmp, 'rb') as f:
            return f.read()


def leftovers(r, drive):
    return [f for f in r.files(drive) if f.endswith('.$$$')]


class FromTheFloppy(unittest.TestCase):
    def test_whole_installation_from_the_image_is_byte_identical(self):
        image = h.built('dist', 'install.img')
        self.assertTrue(os.path.exists(image), image)
        # A: current, as after typing A: at the prompt: the command
        # interpreter finds EXPLODE there.
        r = h.run_dos(drives={'A': image, 'C': {'WINDOWS\\WIN.INI': b''}}, cwd='A:\\',
                      script=[h.run_line('A:\\WAVINST', 'WAV', stdin=b'\r'),
                              h.run_line('A:\\HLPINST', 'HLP', stdin=b'\r')],
                      timeout=300)
        for name in FILES:
            self.assertEqual(r.read('C:\\WINDOWS\\' + name), h.package_bytes(name), name + '\n' + r.describe())
        out = r.stdout('WAV')
        for name in FILES[:5]:
            self.assertIn(('%s\r\nExpanded A:%s.CMP to C:\\WINDOWS\\%s\r\n' % (name, name[:-4], name)).encode(), out)
        self.assertTrue(out.endswith(b'Press any key to continue...'))
        self.assertEqual((r.status('WAV'), r.status('HLP')), (13, 13))
        self.assertEqual(leftovers(r, 'C'), [])

    def test_install_started_from_another_drive(self):
        # The user on C: types A:\INSTALL; the two installers read their keys
        # from the same redirected input as INSTALL.
        image = h.built('dist', 'install.img')
        r = h.run_dos(drives={'A': image, 'C': {'WINDOWS\\WIN.INI': b''}}, cwd='C:\\',
                      script=[h.run_line('Z:\\COMMAND.COM /C A:\\INSTALL', 'BAT', stdin=b'\r\r')],
                      timeout=300)
        for name in FILES:
            self.assertEqual(r.read('C:\\WINDOWS\\' + name), h.package_bytes(name), name + '\n' + r.describe())
        self.assertEqual(r.stdout('BAT').count(b'Press any key to continue...'), 2)
        self.assertEqual(leftovers(r, 'C'), [])


class Wildcards(unittest.TestCase):
    def test_wildcard_destinations_are_refused_on_a_fat_image(self):
        # DOSBox's 43h and 56h match * and ? (the first match is taken): an
        # EXPLODE that went on would set OLD.WAV aside and remove it, and
        # leave an entry named *.WAV, or keep the old file hidden as
        # EXPL0000.$$O with a note naming no file. Refused: the image holds
        # OLD.WAV as it was, and nothing new. The source is a folder, as
        # two mounted images can damage each other's FAT.
        with tempfile.TemporaryDirectory() as tmp:
            image = os.path.join(tmp, 'b.img')
            h.make_floppy_image(image, {'OLD.WAV': OLD}, size=360)
            r = explode_onto_b(image, [h.run_line('A:\\EXPLODE A:BUZZER.CMP B:\\*.WAV', 'STARWAV'),
                                       h.run_line('A:\\EXPLODE A:BUZZER.CMP B:\\*.*', 'STARS'),
                                       h.run_line('A:\\EXPLODE A:BUZZ?R.CMP B:\\NEW.WAV', 'SOURCE')])
        for name, named in (('STARWAV', b'B:\\*.WAV'), ('STARS', b'B:\\*.*'), ('SOURCE', b'A:BUZZ?R.CMP')):
            with self.subTest(name):
                self.assertEqual(r.status(name), 1, r.describe())
                self.assertEqual(r.stdout(name), b'EXPLODE: ' + named + b': no wildcards\r\n')
        self.assertEqual(set(r.files('B')), {'OLD.WAV'})
        self.assertEqual(r.read('B:\\OLD.WAV'), OLD)


class OlderLeftover(unittest.TestCase):
    def test_a_file_an_older_run_set_aside_outlives_a_damaged_source(self):
        # EXPL0001.$$$ without its note may be all that is left of a file an
        # older EXPLODE set aside: a run whose source proves damaged keeps
        # it; the run that expands removes it once its own file is in place.
        only_copy = b'the only copy of the old sound\r\n'
        cut = disk_file('BUZZER.CMP')[:1000]
        r = h.run_dos(drives={'A': {'EXPLODE.EXE': h.dos_exe('EXPLODE.EXE'), 'CUT.CMP': cut,
                                    'BUZZER.CMP': disk_file('BUZZER.CMP')},
                              'C': {'WINDOWS\\EXPL0001.$$$': only_copy}},
                      cwd='C:\\',
                      script=[h.run_line('A:\\EXPLODE A:CUT.CMP C:\\WINDOWS\\BUZZER.WAV', 'DAMAGED'),
                              'copy C:\\WINDOWS\\EXPL0001.$$$ C:\\KEPT.BIN > NUL',
                              h.run_line('A:\\EXPLODE A:BUZZER.CMP C:\\WINDOWS\\BUZZER.WAV', 'GOOD')],
                      timeout=120)
        self.assertEqual(r.status('DAMAGED'), 5, r.describe())
        self.assertEqual(r.stdout('DAMAGED'), b'EXPLODE: A:CUT.CMP: the compressed data is damaged\r\n')
        self.assertEqual(r.read('C:\\KEPT.BIN'), only_copy, 'the failing run removed what it did not write')
        self.assertEqual(r.status('GOOD'), 0)
        self.assertEqual(r.read('C:\\WINDOWS\\BUZZER.WAV'), h.package_bytes('BUZZER.WAV'))
        self.assertEqual(sorted(r.files('C')), ['KEPT.BIN', 'WINDOWS\\BUZZER.WAV'])


class SecondCorpus(unittest.TestCase):
    def test_every_corpus_file_expands_byte_for_byte(self):
        # The build makes the corpus and packs it with cmppack (tests/corpus).
        corpus = os.path.join(os.path.dirname(h.dos_bin_dir()), 'corpus')
        if not os.path.exists(os.path.join(corpus, 'packed.stamp')):
            raise AssertionError('%s was not made: install its tools with '
                                 'scripts/install-deps.sh and build again' % corpus)
        originals = sorted(os.listdir(os.path.join(corpus, 'files')))
        self.assertGreaterEqual(len(originals), 10, originals)
        script = [h.run_line('A:\\EXPLODE D:\\%s.CMP C:\\%s' % (name.split('.')[0], name), 'F%d' % i)
                  for i, name in enumerate(originals)]
        r = h.run_dos(drives={'A': {'EXPLODE.EXE': h.dos_exe('EXPLODE.EXE')},
                              'C': None, 'D': os.path.join(corpus, 'cmp')},
                      cwd='C:\\', script=script, timeout=300)
        for i, name in enumerate(originals):
            with self.subTest(name):
                self.assertEqual(r.status('F%d' % i), 0, r.stdout('F%d' % i))
                with open(os.path.join(corpus, 'files', name), 'rb') as f:
                    self.assertTrue(r.read('C:\\' + name) == f.read(), name + ' differs')
        self.assertEqual(leftovers(r, 'C'), [])


class Failures(unittest.TestCase):
    def test_failures_keep_the_old_destination(self):
        good = disk_file('BUZZER.CMP')
        corrupt = bytearray(good)
        corrupt[len(corrupt) // 2] ^= 0x55
        version_1 = old_format(good, 1)
        version_2 = old_format(good, 2)
        version_4 = bytearray(good)
        version_4[2] = 0x40 | good[2] & 15
        # A word of zeros turned FFFFh in stored data: the check of format
        # version 4 took the two for one value.
        zeros = bytearray(stored_cmp(bytes(4000)))
        zeros[len(zeros) // 2 & ~1:len(zeros) // 2 + 2 & ~1] = b'\xff\xff'
        cases = [
            # name, source, destination, expected status, reason
            ('OK', 'C:\\GOOD.CMP', 'C:\\OUT\\NEW.WAV', 0, None),
            ('CORRUPT', 'C:\\BAD.CMP', 'C:\\OUT\\OLD.WAV', 5, b'the compressed data is damaged'),
            ('CUT', 'C:\\CUT.CMP', 'C:\\OUT\\OLD.WAV', 5, b'the compressed data is damaged'),
            ('NOTCMP', 'C:\\OUT\\OLD.WAV', 'C:\\OUT\\X.WAV', 4, b'not a .CMP file this program can expand'),
            ('OLDVER', 'C:\\OLD1.CMP', 'C:\\OUT\\OLD.WAV', 4, b'not a .CMP file this program can expand'),
            ('VER2', 'C:\\OLD2.CMP', 'C:\\OUT\\OLD.WAV', 4, b'not a .CMP file this program can expand'),
            ('VER4', 'C:\\OLD4.CMP', 'C:\\OUT\\OLD.WAV', 4, b'not a .CMP file this program can expand'),
            ('FFFF', 'C:\\FFFF.CMP', 'C:\\OUT\\OLD.WAV', 5, b'the compressed data is damaged'),
            ('MISSING', 'C:\\NONE.CMP', 'C:\\OUT\\OLD.WAV', 2, b'cannot open the file'),
            ('NODIR', 'C:\\GOOD.CMP', 'C:\\NODIR\\X.WAV', 6, b'the destination directory does not exist'),
            ('USAGE', 'C:\\GOOD.CMP', '', 1, b'usage: EXPLODE source destination'),
        ]
        script = [h.run_line('A:\\EXPLODE %s %s' % (src, dst), name) for name, src, dst, _, _ in cases]
        r = h.run_dos(drives={'A': {'EXPLODE.EXE': h.dos_exe('EXPLODE.EXE')},
                              'C': {'GOOD.CMP': good, 'BAD.CMP': bytes(corrupt), 'CUT.CMP': good[:len(good) // 3],
                                    'OLD1.CMP': version_1, 'OLD2.CMP': version_2, 'OLD4.CMP': bytes(version_4),
                                    'FFFF.CMP': bytes(zeros),
                                    'OUT\\OLD.WAV': OLD}},
                      cwd='C:\\', script=script, timeout=120)
        for name, src, dst, status, reason in cases:
            with self.subTest(name):
                self.assertEqual(r.status(name), status, r.describe())
                if reason is None:
                    self.assertEqual(r.stdout(name), ('Expanded %s to %s\r\n' % (src, dst)).encode())
                else:
                    self.assertIn(reason, r.stdout(name))
        self.assertEqual(r.read('C:\\OUT\\NEW.WAV'), h.package_bytes('BUZZER.WAV'))
        self.assertEqual(r.read('C:\\OUT\\OLD.WAV'), OLD)
        self.assertFalse(r.exists('C:\\OUT\\X.WAV'))
        self.assertEqual(leftovers(r, 'C'), [])

    def test_full_disk_and_read_only_destination_on_a_floppy(self):
        big = disk_file('BELLS.CMP')  # expands to about 70 KB
        with tempfile.TemporaryDirectory() as tmp:
            image = os.path.join(tmp, 'b.img')
            h.make_floppy_image(image, {'OLD.WAV': OLD, 'RO.WAV': OLD}, size=360)
            # Fill the disk to some 20 KB free, then make RO.WAV read-only.
            free = self._free_bytes(image)
            filler = os.path.join(tmp, 'FILLER.BIN')
            with open(filler, 'wb') as f:
                f.write(b'\xf6' * (free - 20 * 1024))
            mtools.run('mcopy', image, [filler, '::FILLER.BIN'], check=True)
            mtools.run('mattrib', image, ['+r', '::RO.WAV'], check=True)
            r = explode_onto_b(image, [h.run_line('A:\\EXPLODE A:BELLS.CMP B:\\OLD.WAV', 'FULL'),
                                       h.run_line('A:\\EXPLODE A:BUZZER.CMP B:\\RO.WAV', 'RO')],
                               more={'BELLS.CMP': big})
        self.assertEqual(r.status('FULL'), 7, r.describe())
        self.assertIn(b'B:\\OLD.WAV: the disk is full', r.stdout('FULL'))
        self.assertEqual(r.status('RO'), 10)
        self.assertIn(b'B:\\RO.WAV: the destination cannot be written', r.stdout('RO'))
        self.assertEqual(r.read('B:\\OLD.WAV'), OLD)
        self.assertEqual(r.read('B:\\RO.WAV'), OLD)
        self.assertEqual(leftovers(r, 'B'), [])

    def test_a_full_root_directory_a_missing_drive_and_a_directory_in_the_way(self):
        # A 360 KB floppy's root holds 112 names: full, neither a new file
        # nor a replaced one (its new file needs a name too) finds room. A
        # drive DOS does not have, named for either file. A directory of
        # the first set's new name on the image: the next set is taken, and
        # no second entry of that name is made beside the directory.
        with tempfile.TemporaryDirectory() as tmp:
            full = os.path.join(tmp, 'full.img')
            h.make_floppy_image(full, dict(('F%03d.TXT' % i, b'x') for i in range(112)), size=360)
            r = explode_onto_b(full, [h.run_line('A:\\EXPLODE A:BUZZER.CMP B:\\NEW.WAV', 'FULL'),
                                      h.run_line('A:\\EXPLODE A:BUZZER.CMP B:\\F001.TXT', 'REPLACE'),
                                      h.run_line('A:\\EXPLODE A:BUZZER.CMP Q:\\NEW.WAV', 'NODEST'),
                                      h.run_line('A:\\EXPLODE q:BUZZER.CMP B:\\NEW.WAV', 'NOSOURCE')])
            blocked = os.path.join(tmp, 'blocked.img')
            h.make_floppy_image(blocked, {'OLD.WAV': OLD}, size=360)
            mtools.run('mmd', blocked, ['::EXPL0000.$$$'], check=True)
            b = explode_onto_b(blocked, [h.run_line('A:\\EXPLODE A:BUZZER.CMP B:\\OLD.WAV', 'BLOCKED')])
            after = os.path.join(tmp, 'after.img')
            with open(after, 'wb') as f:
                f.write(b.images['B'])
            listing = mtools.run('mdir', after, ['-a', '-b', '::'], check=True, stdout=subprocess.PIPE,
                                 text=True).stdout.split()
        rows = [('FULL', 13, b'B:\\NEW.WAV: the directory is full'),
                ('REPLACE', 13, b'B:\\F001.TXT: the directory is full'),
                ('NODEST', 14, b'Q:\\NEW.WAV: there is no drive Q:'),
                ('NOSOURCE', 14, b'q:BUZZER.CMP: there is no drive Q:')]
        for name, status, said in rows:
            with self.subTest(name):
                self.assertEqual(r.status(name), status, r.describe())
                self.assertEqual(r.stdout(name), b'EXPLODE: ' + said + b'\r\n')
        self.assertEqual(len(r.files('B')), 112)
        self.assertEqual(r.read('B:\\F001.TXT'), b'x')
        self.assertEqual(b.status('BLOCKED'), 0, b.describe())
        self.assertEqual(b.read('B:\\OLD.WAV'), h.package_bytes('BUZZER.WAV'))
        self.assertEqual(sorted(listing), ['::/EXPL0000.$$$/', '::/OLD.WAV'])  # the directory alone

    @staticmethod
    def _free_bytes(image):
        # mdir ends with a line such as "   362 496 bytes free".
        out = mtools.run('mdir', image, ['::'], check=True, stdout=subprocess.PIPE, text=True).stdout
        for line in out.splitlines():
            if 'bytes free' in line:
                return int(''.join(c for c in line.split('bytes free')[0] if c.isdigit()))
        raise AssertionError('no free space in: ' + out)



# The free memory EXPLODE needs, in whole KB as DOSBox's MEM counts it
# just before EXPLODE starts, made so with LOADFIX: its 64 KB segment and
# what DOS takes beside it (the environment it gives the program, the
# blocks' headers), and for a file of the general method the window of
# the file's length up to 64 KB. The free memory looked at, per file, from
# well below the segment to above the segment and the window.
LOWEST_KB = 56
ABOVE_KB = 6  # past the need that the segment and the window make
MEM_FREE = re.compile(rb'(\d+) Kb free conventional memory')


def window_kb(cmp):
    """The window EXPLODE asks DOS for, in KB rounded up, from the header:
    the general method's length up to 64 KB (cmp/decode.h)."""
    method, length = cmp[2] & 15, int.from_bytes(cmp[3:6], 'little')
    return (min(length, 65536) + 1023) // 1024 if method == 1 else 0


class Memory(unittest.TestCase):
    def test_the_free_memory_each_package_file_needs(self):
        files = {name: disk_file(name[:-4] + '.CMP') for name in FILES}
        # LOADFIX takes KB from the lowest free memory and keeps them until
        # LOADFIX -F; MEM then says what is left for EXPLODE.
        free = h.run_dos(drives={'C': None}, cwd='C:\\', script=['mem > ' + h.stdout_file('MEM')], timeout=60)
        total = int(MEM_FREE.search(free.stdout('MEM')).group(1))
        script, rows = [], []
        for name, cmp in files.items():
            for kb in range(LOWEST_KB, 64 + window_kb(cmp) + ABOVE_KB):
                row = 'R%d' % len(rows)
                rows.append((name, kb, row))
                script += ['loadfix -%d > NUL' % (total - kb), 'mem > ' + h.stdout_file('M' + row),
                           h.run_line('C:\\EXPLODE C:\\IN.%s C:\\OUT\\%s' % (name[:3], name), row),
                           'loadfix -f > NUL']
        drive = {'EXPLODE.EXE': h.dos_exe('EXPLODE.EXE'), 'OUT\\KEEP': b''}
        drive.update({'IN.' + name[:3]: cmp for name, cmp in files.items()})
        r = h.run_dos(drives={'C': drive}, cwd='C:\\', script=script, timeout=300)
        needs = {}
        for name, cmp in files.items():
            with self.subTest(name):
                window = window_kb(cmp)
                expanded = []
                for file_name, _, row in rows:
                    if file_name != name:
                        continue
                    mem = int(MEM_FREE.search(r.stdout('M' + row)).group(1))
                    said, status = r.stdout(row), r.status(row)
                    if status == 0:
                        self.assertEqual(said, b'Expanded C:\\IN.%s to C:\\OUT\\%s\r\n' % (
                            name[:3].encode(), name.encode()))
                        expanded.append(mem)
                        continue
                    # Short of memory: its own line and status, the start's
                    # or the window's, never DOS's or the start-up's.
                    self.assertEqual(status, 12, said)
                    self.assertIn(said, (b'EXPLODE: not enough memory to start (it needs 64 KB)\r\n',
                                         b'EXPLODE: C:\\IN.%s: not enough memory (it needs %d KB more)\r\n'
                                         % (name[:3].encode(), window)))
                    self.assertTrue(not expanded, 'failed with %d KB free after expanding with less' % mem)
                self.assertTrue(expanded, 'never expanded')
                needs[name] = min(expanded)
                self.assertEqual(r.read('C:\\OUT\\' + name), h.package_bytes(name))
        # The segment alone for the methods without a window; the general
        # method's file the window more, within a KB of rounding.
        alone = {needs[n] for n, cmp in files.items() if window_kb(cmp) == 0}
        self.assertEqual(len(alone), 1, needs)
        segment = alone.pop()
        self.assertLessEqual(segment, 66, 'a file without a window should need its 64 KB segment and little more')
        for name, cmp in files.items():
            self.assertIn(needs[name] - segment - window_kb(cmp), (0, 1), needs)
        print('free memory needed (KB, as MEM counts it before EXPLODE starts):',
              ', '.join('%s %d' % (n[:-4] + '.CMP', needs[n]) for n in sorted(needs)))


def elf_symbols(path):
    out = subprocess.check_output(['nm', path], text=True)
    return {p[2]: int(p[0], 16) for p in (line.split() for line in out.splitlines()) if len(p) == 3}


class DamagedProgram(unittest.TestCase):
    """Copies of EXPLODE.EXE damaged where the stub's check covers them (the
    header's words DOS reads none of, the size in pages made smaller, the
    stub past the check, the packed data) and cut short: each ends at once
    with its one line and status 15, writing nothing. Not the header's
    fields DOS acts on, nor the check's own first bytes, exit and message
    (docs/packed-exe.md). A copy DOS loads short runs after a whole one has
    expanded over the memory it loads into: what it leaves out is then
    other bytes (loaded after a damaged copy of full length, the whole
    program may be there, and it then runs as it should)."""

    def test_each_damaged_copy_says_so_within_the_time_limit(self):
        with open(h.dos_exe('EXPLODE.EXE'), 'rb') as f:
            good = f.read()
        sym = elf_symbols(h.dos_exe('EXPLODE.packed.elf'))
        stub = 32  # the stub's first byte in the file, behind the header
        checked = stub + sym['_stub_checked'] - sym['_stub_entry']
        stream = stub + sym['__stub_size'] + sym['__message_size']

        def flipped(at, bits=0x10):
            return good[:at] + bytes([good[at] ^ bits]) + good[at + 1:]

        pages = int.from_bytes(good[4:6], 'little')
        rows = [
            ('header checksum', flipped(0x12)), ('header relocation table', flipped(0x18)),
            ('header overlay', flipped(0x1A)), ('header sealing word', flipped(0x1C)),
            ('header sealing word high byte', flipped(0x1F, 0x80)),
            ('loaded a page short', good[:4] + (pages - 1).to_bytes(2, 'little') + good[6:]),
            ('stub past the check', flipped(checked)), ('stub expansion', flipped(checked + 20)),
            ('stub last byte', flipped(stream - sym['__message_size'] - 1)),
            ('stream first byte', flipped(stream)), ('stream middle', flipped((stream + len(good)) // 2)),
            ('stream last byte', flipped(len(good) - 1)),
            ('cut by a word', good[:-2]), ('cut by 600 bytes', good[:-600]), ('cut in half', good[:len(good) // 2]),
            ('cut inside the stream', good[:stream + 40]),
        ]
        drive = {'EXPLODE.EXE': good, 'BUZZER.CMP': disk_file('BUZZER.CMP'), 'OUT\\OLD.WAV': OLD}
        script = []
        for i, (name, exe) in enumerate(rows):
            drive['X%02d.EXE' % i] = exe
            if name.startswith(('cut', 'loaded')):
                script.append(h.run_line('C:\\EXPLODE C:\\BUZZER.CMP C:\\OUT\\G%02d.WAV' % i, 'G%02d' % i))
            script.append(h.run_line('C:\\X%02d C:\\BUZZER.CMP C:\\OUT\\OLD.WAV' % i, 'X%02d' % i))
        r = h.run_dos(drives={'C': drive}, cwd='C:\\', script=script, timeout=120)
        for i, (name, _) in enumerate(rows):
            with self.subTest(name):
                self.assertEqual(r.stdout('X%02d' % i), b'EXPLODE.EXE is damaged\r\n', r.describe())
                self.assertEqual(r.status('X%02d' % i), 15)
                if name.startswith(('cut', 'loaded')):
                    self.assertEqual(r.status('G%02d' % i), 0)
        self.assertEqual(r.read('C:\\OUT\\OLD.WAV'), OLD)
        self.assertEqual(leftovers(r, 'C'), [])


class SameFile(unittest.TestCase):
    """The source named again as the destination, on the install disk's kind
    of floppy image, however it is spelt: DOS's own name for both (60h) is
    one, so EXPLODE refuses it as a usage error and the .CMP stays."""

    def test_the_source_as_destination_is_refused(self):
        buzzer = disk_file('BUZZER.CMP')
        image = h.Floppy({'EXPLODE.EXE': h.dos_exe('EXPLODE.EXE'), 'BUZZER.CMP': buzzer})
        cases = [('SAME', 'A:BUZZER.CMP', 'A:BUZZER.CMP'), ('CASE', 'A:BUZZER.CMP', 'a:buzzer.cmp'),
                 ('ROOT', 'A:BUZZER.CMP', 'A:\\BUZZER.CMP'), ('REL', 'BUZZER.CMP', 'A:\\.\\BUZZER.CMP')]
        r = h.run_dos(drives={'A': image}, cwd='A:\\',
                      script=[h.run_line('A:\\EXPLODE %s %s' % (src, dst), name) for name, src, dst in cases],
                      timeout=120)
        for name, _, dst in cases:
            with self.subTest(name):
                self.assertEqual(r.status(name), 1, r.describe())
                self.assertEqual(r.stdout(name), b'EXPLODE: %s: the source and the destination are one file\r\n'
                                 % dst.encode())
        self.assertEqual(sorted(r.files('A')), ['BUZZER.CMP', 'EXPLODE.EXE'])
        self.assertEqual(r.read('A:\\BUZZER.CMP'), buzzer)


if __name__ == '__main__':
    unittest.main()
