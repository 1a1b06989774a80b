"""The power going while EXPLODE replaces a large file on a FAT floppy image,
on DOS itself: DOSBox killed at chosen DOS calls (CUTAT hangs the machine
there) and at moments of a slowed-down run. After each kill, mtools and
fsck.fat -n must find the destination holding its old bytes or its new ones
(or, between the two renames, the old bytes waiting under EXPLODE's own
pattern) and nothing worse than lost clusters; a second run of the same
command on that image must leave the new file, nothing of the pattern, and
nothing that fsck.fat -n finds wrong: no lost cluster that the rerun could
not free.

DOSBox writes to an imgmount'ed image through a stdio buffer: the last
sector written stays in the process until its next access to the image, so
a kill loses it, as a power cut loses what DOS holds in its buffers. CUTAT
has DOSBox pass it on before it hangs, so that the image holds what every
completed DOS call wrote; a timed kill can land anywhere."""

import os
import re
import subprocess
import tempfile
import unittest

import dosbox_harness as h

NEW_SIZE = 400000
OLD_SIZE = 300000
SOURCE = 'A:\\BIG.CMP'
DESTINATION = 'A:\\BIG.DAT'
COMMAND = 'A:\\EXPLODE %s %s' % (SOURCE, DESTINATION)
MARKER = 'CUT.TXT'
# Slow enough that the expansion takes seconds, so that a timed kill lands
# in the middle of it.
SLOW_CYCLES = 'fixed 8000'
PATTERN = re.compile(r'^EXPL00[0-9A-F]{2}\.\$\$[$NO]$')
# What fsck.fat may say after a kill: clusters lost, or the clusters beyond
# the length of a file of EXPLODE's pattern that was open (DOSBox takes the
# next cluster before it is written).
HARMLESS = re.compile(r'^(fsck\.fat .*|Checking for unused clusters\.|Leaving filesystem unchanged\.|'
                      r'.*: \d+ files, \d+/\d+ clusters|Reclaimed \d+ unused clusters? .*|'
                      r'Free cluster summary wrong .*|\s*)$')


def sample(size, seed):
    """Bytes that the general method packs part of and stores part of."""
    out = bytearray()
    x = seed
    words = [b'power ', b'cut ', b'floppy ', b'cluster ', b'rename ', b'\r\n']
    while len(out) < size:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        if x % 3:
            out += words[x % len(words)]
        else:
            out += bytes((x >> s) & 0xFF for s in (3, 11, 19))
    return bytes(out[:size])


NEW = sample(NEW_SIZE, 1)
OLD = sample(OLD_SIZE, 2)
STRANGER = b'not EXPLODE\'s'


def packed():
    with tempfile.TemporaryDirectory() as d:
        raw, cmp = os.path.join(d, 'BIG.DAT'), os.path.join(d, 'BIG.CMP')
        with open(raw, 'wb') as f:
            f.write(NEW)
        cmppack = h.built('tools', 'cmppack')
        subprocess.run([cmppack, 'pack', raw, cmp], check=True, stdout=subprocess.DEVNULL)
        with open(cmp, 'rb') as f:
            return f.read()


# What fsck.fat -n says of a sound FAT image.
CLEAN = re.compile(r'^(fsck\.fat .*|Checking we can access the last sector of the filesystem|'
                   r'Leaving filesystem unchanged\.|.*: \d+ files, \d+/\d+ clusters|\s*)$')


def fsck_says(image_bytes):
    """All fsck.fat -n says about the image."""
    with tempfile.NamedTemporaryFile(suffix='.img') as img:
        img.write(image_bytes)
        img.flush()
        return subprocess.run(['fsck.fat', '-n', img.name], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60).stdout.decode('latin-1')


def fsck(image_bytes):
    """The lines fsck.fat -n says about the image that are worse than lost
    clusters, and all it said."""
    out = fsck_says(image_bytes)
    bad, subject = [], None
    for line in out.splitlines():
        if line.startswith('/'):
            subject = line[1:]
        elif line.startswith('  ') and subject is not None and PATTERN.match(subject) and (
                re.match(r'^  File size is \d+ bytes, cluster chain length is > \d+ bytes\.$', line)
                or re.match(r'^  Truncating file to \d+ bytes\.$', line)):
            continue
        elif not HARMLESS.match(line):
            bad.append(line)
    return bad, out


def ours(files):
    return sorted(n for n in files if PATTERN.match(n))


class PowerCut(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.image = h.Floppy({'EXPLODE.EXE': h.dos_exe('EXPLODE.EXE'), 'CUTAT.EXE': h.dos_exe('CUTAT.EXE'),
                              'BIG.CMP': packed(), 'BIG.DAT': OLD, 'EXPL0100.$$$': STRANGER})

    def cut_run(self, script, kill_when):
        r = h.run_dos(drives={'A': self.image}, cwd='A:\\', script=script, cycles=SLOW_CYCLES,
                      timeout=120, kill_when=kill_when)
        self.assertTrue(r.killed, 'EXPLODE ended before the cut' + r.describe())
        return r

    def check_cut_and_rerun(self, what, r):
        files = r.files('A')
        bad, said = fsck(r.images['A'])
        self.assertEqual(bad, [], '%s: fsck.fat -n found more than lost clusters:\n%s' % (what, said))
        if 'BIG.DAT' in files:
            self.assertIn(files['BIG.DAT'], (OLD, NEW), what + ': half-written destination')
        else:
            waiting = [n[6:8] for n in files if PATTERN.match(n) and n.endswith('O') and files[n] == OLD
                       and files.get(n[:-1] + '$') == NEW]
            self.assertTrue(waiting, '%s: destination gone, old bytes not waiting: %s' % (what, sorted(files)))
        self.assertEqual(files['EXPL0100.$$$'], STRANGER)
        with tempfile.TemporaryDirectory() as d:
            img = os.path.join(d, 'cut.img')
            with open(img, 'wb') as f:
                f.write(r.images['A'])
            again = h.run_dos(drives={'A': img}, cwd='A:\\', script=[h.run_line(COMMAND, 'AGAIN')],
                              timeout=120)
        self.assertEqual(again.status('AGAIN'), 0, what + again.describe())
        self.assertEqual(again.stdout('AGAIN'), b'Expanded %s to %s\r\n' % (SOURCE.encode(), DESTINATION.encode()))
        # The rerun's removal of what the cut left frees its clusters: no
        # lost cluster, no chain longer than its file, nothing for CHKDSK /F.
        said = fsck_says(again.images['A'])
        unclean = [line for line in said.splitlines() if not CLEAN.match(line)]
        self.assertEqual(unclean, [], '%s: fsck.fat -n after the rerun:\n%s' % (what, said))
        files = again.files('A')
        self.assertEqual(files['BIG.DAT'], NEW, what)
        self.assertEqual(ours(files), [], what + ': left over after the second run')
        self.assertEqual(files['EXPL0100.$$$'], STRANGER)
        return files

    def cut_at_calls(self, moments):
        # (what, INT 21h function, its n-th call)
        for what, function, n in moments:
            with self.subTest(what):
                r = self.cut_run(['A:\\CUTAT %s %d Y:\\%s' % (function, n, MARKER), COMMAND],
                                 h.kill_on_marker(MARKER))
                self.check_cut_and_rerun(what, r)

    def test_cut_while_expanding(self):
        self.cut_at_calls([('before the new file is made', '5B', 1), ('first write', '40', 1),
                           ('mid-expansion', '40', 50)])

    def test_cut_before_the_swap(self):
        # The source's close is the first; the note's creation the second 5Bh.
        self.cut_at_calls([('closing the new file', '3E', 2), ('before the note is made', '5B', 2)])

    def test_cut_around_the_renames(self):
        # Old aside, new in place, the old file removed, the note removed.
        self.cut_at_calls([('before the old file is set aside', '56', 1), ('between the renames', '56', 2),
                           ('before the old file is removed', '41', 1), ('before the note is removed', '41', 2)])

    def test_cut_at_moments_of_a_slow_run(self):
        # How long the whole slowed-down run takes, then kills at fractions of it.
        whole = h.run_dos(drives={'A': self.image}, cwd='A:\\', script=[h.run_line(COMMAND, 'WHOLE')],
                          cycles=SLOW_CYCLES, timeout=120)
        self.assertEqual(whole.status('WHOLE'), 0, whole.describe())
        self.assertEqual(whole.read(DESTINATION), NEW)
        for fraction in (0.2, 0.45, 0.7):
            with self.subTest(fraction=fraction):
                r = self.cut_run([COMMAND], h.kill_after(whole.seconds * fraction))
                self.check_cut_and_rerun('killed after %d%% of %.1f s' % (fraction * 100, whole.seconds), r)


if __name__ == '__main__':
    unittest.main()
