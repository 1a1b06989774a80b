#!/usr/bin/python3
"""How long the user waits for the install disk, modelled per file on two
reference PCs, against copying the plain files from the same floppy.

For each file of the build's package (its PACKAGE_DIR's files.txt) an install makes DOS read
EXPLODE.EXE (the whole file: DOS loads the program once per run) and the
.CMP from the floppy, executes EXPLODE's whole run (its own start-up,
settling of leftovers and side of the file calls, a fixed count per run
measured in DOSBox, plus the decoding counted by bench/count_decode.sh),
then writes the file to the hard disk and does its directory work, and
commits the new file once (INT 21h AH=68h after its first write,
EXPLODE_COMMITS_PER_FILE of explode/expand.h), the commit priced as a
close: a third of the directory work per file. A plain COPY
reads the original bytes from the floppy, writes them and does the same
directory work; COPY's own instructions are not counted, so the copy row
errs on the fast side.

Beside that model (the figures the targets are judged on), what DOS does
per row: the command interpreter each row runs EXPLODE through (COMMAND /C)
read from the hard disk and started, its search for EXPLODE, DOS's loading
of it and DOS's side of its file calls (DOS_ROW_INSTRUCTIONS), and COPY's
own instructions for the copy (COPY_INSTRUCTIONS_PER_BYTE): the rows
"with DOS".

    install_time.py [options] BUILD_DIR
        the per-file table and the summary rows
    install_time.py --check bench/recorded-figures.md BUILD_DIR
        exit 1 when the modelled install (no cache) of either PC is more
        than 2% slower than the recorded figure; prints both on failure
    install_time.py --update-readme FILE BUILD_DIR
        replaces FILE's block between the install-time markers (bench/bench.sh
        --readme writes the recorded figures and the page that quotes them)
    install_time.py --measure-overhead [CYCLES] BUILD_DIR
        measures EXPLODE's own instructions per run in DOSBox and uses them
    install_time.py --brief BUILD_DIR
        the whole install of each PC alone, beside the copy and the floor
        (the README's figures, which bench/bench.sh --readme writes)
    install_time.py --files ORIGINALS_DIR CMP_DIR BUILD_DIR
        the same model for another set of files: every file of
        ORIGINALS_DIR, packed as CMP_DIR/NAME.CMP (the second corpus:
        BUILD_DIR/corpus/files and BUILD_DIR/corpus/cmp)

Options: --floppy B/S, --overhead N, --overhead-from bench/recorded-figures.md (the figure
its table records), --pc NAME=INSTR/S,DISK_B/S,DIR_S
(replaces the reference PCs; give it once per PC), --explode-bytes N (as if
EXPLODE.EXE had N bytes: what a smaller one would give).
BUILD_DIR needs dist/disk/, tools/cmpcount32 and tools/cmppack."""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(HERE)

sys.path.insert(0, os.path.join(SRC, 'disk'))
import cmp_tool  # noqa: E402
import package_list  # noqa: E402

# The reference figures live in cmp/reference_pcs.h, where the packer weighs
# by them too; load_reference_figures reads them from the build's cmppack
# (cmppack facts): the floppy as DOS reads it, and each PC.
FLOPPY_BYTES_PER_S = None


class Pc:
    def __init__(self, name, instructions_per_s, disk_bytes_per_s, dir_seconds):
        self.name = name
        self.instructions_per_s = instructions_per_s
        self.disk_bytes_per_s = disk_bytes_per_s  # writing a file to the hard disk
        self.dir_seconds = dir_seconds            # creating, closing, renaming per file


    def commit_seconds(self):
        """One commit of EXPLODE's new file (INT 21h AH=68h): DOS writes the
        file's FAT sectors and its directory entry, what a close writes, so
        it is priced as one of the three operations (create, close, rename)
        that the PC's directory work per file stands for."""
        return self.dir_seconds * COMMIT_SHARE


COMMIT_SHARE = 1 / 3

PCS = None


def load_reference_figures(build):
    """FLOPPY_BYTES_PER_S and PCS from the build's cmppack."""
    global FLOPPY_BYTES_PER_S, PCS
    found = cmp_tool.facts(os.path.join(build, 'tools', 'cmppack'))
    FLOPPY_BYTES_PER_S = found['floppy_bytes_per_s']
    PCS = [Pc(p.name, p.instructions_per_s, p.disk_bytes_per_s, p.dir_seconds) for p in found['pcs']]
# install / copy the project must reach, per PC, and the aim over the floor.
TARGETS = {'386DX-16': 0.8, '486DX-25': 0.6}
FLOOR_AIM = 1.5
# A modelled install this much slower than the recorded figure fails --check.
TOLERANCE = 0.02

# EXPLODE's own instructions per run besides what count_decode.sh counts:
# DOSBox at cycles=fixed 1000 on a .CMP of an empty file (EXPLODE.EXE of
# 7,914 bytes on 018ea81; dosbox_rate.py, the least of 3 runs), less count_decode.sh's
# count of the same file. Measure it again with --measure-overhead; the
# recorded block (bench/recorded-figures.md) keeps the figure its table used, and --check uses that.
EXPLODE_RUN_INSTRUCTIONS = 156598
OVERHEAD_RUNS = 3

# What DOS does per row, beside the model above. Each row of an install
# table runs EXPLODE through COMMAND /C, so DOS loads the command
# interpreter from the hard disk (COMSPEC) for every file: MS-DOS 4.00's
# COMMAND.COM, 37,557 bytes as DIR lists it on its disks (a reference
# figure, not measured here: no MS-DOS runs on the test machine), read at
# the PC's hard-disk rate.
COMMAND_COM_BYTES = 37557
# The instructions of the whole install on MS-DOS 4.00 in an emulator that
# counts them (a count made outside this machine: A:\INSTALL of the six rows, about 12.7 million;
# EXPLODE's own runs about 6.4 million of them; a COPY of the six plain
# files about 1.2 million). DOSBox cannot give these: its shell and its
# DOS run on the host and count no instruction.
MSDOS_INSTALL_INSTRUCTIONS = 12700000
MSDOS_EXPLODE_INSTRUCTIONS = 6400000
MSDOS_COPY_INSTRUCTIONS = 1200000
MSDOS_ROWS = 6
MSDOS_PACKAGE_BYTES = 213547  # the six plain files COPY copied
# So per row: the command interpreter's start and its search for EXPLODE,
# DOS's loading of EXPLODE, DOS's side of EXPLODE's file calls, and the
# row's share of the installers' own runs, which the count cannot tell
# apart: the whole less EXPLODE's runs, over the rows.
DOS_ROW_INSTRUCTIONS = (MSDOS_INSTALL_INSTRUCTIONS - MSDOS_EXPLODE_INSTRUCTIONS) // MSDOS_ROWS
# COPY's own instructions and DOS's side of its file calls, per byte copied.
COPY_INSTRUCTIONS_PER_BYTE = MSDOS_COPY_INSTRUCTIONS / MSDOS_PACKAGE_BYTES

BEGIN_MARK = '<!-- install-time: begin (bench/install_time.py --update-readme) -->'
END_MARK = '<!-- install-time: end -->'


def package_dir(build, src):
    """The package folder the build made its disk of (its PACKAGE_DIR)."""
    cache = os.path.join(build, 'CMakeCache.txt')
    if os.path.isfile(cache):
        with open(cache, encoding='latin-1') as f:
            for line in f:
                if line.startswith('PACKAGE_DIR:'):
                    return line.split('=', 1)[1].rstrip('\n')
    return os.path.join(src, 'package')


def package_files(folder):
    """The list's file names, in its order, by the one reader of a list."""
    names = package_list.names(package_list.parse(folder, None))
    if not names:
        raise SystemExit('install_time: %s lists no file' % package_list.list_path(folder))
    return names


def decode_counts(build, cmps):
    """{path: (bytes, instructions)} by count_decode.sh (callgrind)."""
    counter = os.path.join(build, 'tools', 'cmpcount32')
    out = subprocess.run([os.path.join(HERE, 'count_decode.sh')] + cmps,
                         env=dict(os.environ, CMPCOUNT32=counter),
                         check=True, capture_output=True, text=True).stdout
    rows = [line.split() for line in out.splitlines()[1:]]
    if len(rows) != len(cmps) + 1 or rows[-1][0] != 'total':
        raise SystemExit('install_time: count_decode.sh printed no row per file and a total')
    return {path: (int(row[1]), int(row[2])) for path, row in zip(cmps, rows)}


def method_of(build, cmp):
    found = cmp_tool.fields(os.path.join(build, 'tools', 'cmppack'), cmp)
    if found is None:
        raise SystemExit('install_time: cmppack refuses %s' % cmp)
    return found['method']


class Row:
    def __init__(self, name, original, cmp_size, method, instructions, commits_per_file=0):
        self.name = name
        self.original = original
        self.cmp_size = cmp_size
        self.method = method
        self.instructions = instructions  # decoding, count_decode.sh's
        # EXPLODE commits after its first write: a file of no bytes has none.
        self.commits = commits_per_file if original else 0


def commits_per_file(src):
    """EXPLODE_COMMITS_PER_FILE from explode/expand.h: the commits EXPLODE
    makes of a new file of any length."""
    with open(os.path.join(src, 'explode', 'expand.h')) as f:
        m = re.search(r'constexpr uint16_t EXPLODE_COMMITS_PER_FILE = (\d+);', f.read())
    if not m:
        raise SystemExit('install_time: explode/expand.h gives no EXPLODE_COMMITS_PER_FILE')
    return int(m.group(1))


def measure(build, src, files=None):
    """The disk as built: (EXPLODE.EXE's bytes, a Row per package file).
    files: (ORIGINALS_DIR, CMP_DIR) for another set of files, every file of
    the first packed as NAME.CMP in the second, in name order."""
    disk = os.path.join(build, 'dist', 'disk')
    explode = os.path.join(disk, 'EXPLODE.EXE')
    if not os.path.isfile(explode):
        raise SystemExit('install_time: %s is missing: build first' % explode)
    if files is None:
        originals_dir, cmp_dir = package_dir(build, src), disk
        names = package_files(originals_dir)
    else:
        originals_dir, cmp_dir = files
        names = sorted(n for n in os.listdir(originals_dir)
                       if os.path.isfile(os.path.join(originals_dir, n)))
        if not names:
            raise SystemExit('install_time: %s holds no file' % originals_dir)
    cmps = [os.path.join(cmp_dir, os.path.splitext(n)[0] + '.CMP') for n in names]
    for c in cmps:
        if not os.path.isfile(c):
            raise SystemExit('install_time: %s is missing: build first' % c)
    counts = decode_counts(build, cmps)
    commits = commits_per_file(src)
    rows = []
    for name, cmp in zip(names, cmps):
        original = os.path.getsize(os.path.join(originals_dir, name))
        expanded, instructions = counts[cmp]
        if expanded != original:
            raise SystemExit('install_time: %s expands to %d bytes, not %d' % (cmp, expanded, original))
        rows.append(Row(name, original, os.path.getsize(cmp), method_of(build, cmp), instructions, commits))
    return os.path.getsize(explode), rows


# ------------------------------------------------------------------ the model

def file_install_seconds(pc, floppy, explode_bytes, overhead, row):
    return ((explode_bytes + row.cmp_size) / floppy
            + (overhead + row.instructions) / pc.instructions_per_s
            + row.original / pc.disk_bytes_per_s + pc.dir_seconds + row.commits * pc.commit_seconds())


def file_copy_seconds(pc, floppy, row):
    return row.original / floppy + row.original / pc.disk_bytes_per_s + pc.dir_seconds


def dos_row_seconds(pc):
    """What DOS does for one row beside the model: the command interpreter
    read from the hard disk, and DOS_ROW_INSTRUCTIONS."""
    return COMMAND_COM_BYTES / pc.disk_bytes_per_s + DOS_ROW_INSTRUCTIONS / pc.instructions_per_s


def copy_dos_seconds(pc, row):
    """COPY's own instructions and DOS's side of its file calls for a file."""
    return row.original * COPY_INSTRUCTIONS_PER_BYTE / pc.instructions_per_s


def summary(pc, floppy, explode_bytes, overhead, rows):
    """{row name: seconds} of one PC."""
    install = sum(file_install_seconds(pc, floppy, explode_bytes, overhead, r) for r in rows)
    # A disk cache that keeps EXPLODE after its first load: its bytes read once.
    cached = install - (len(rows) - 1) * explode_bytes / floppy
    copy = sum(file_copy_seconds(pc, floppy, r) for r in rows)
    floor = sum(r.cmp_size / floppy + r.original / pc.disk_bytes_per_s + pc.dir_seconds
                for r in rows)
    return {'install': install, 'install, cached': cached, 'copy': copy, 'floor': floor,
            'DOS per row': len(rows) * dos_row_seconds(pc),
            'COPY itself': sum(copy_dos_seconds(pc, r) for r in rows)}


def report(pcs, floppy, explode_bytes, overhead, rows):
    """The text block: figures, per-file table, summary rows per PC."""
    out = []
    out.append('install time, modelled (bench/install_time.py)')
    out.append('floppy %d bytes/s as DOS reads; EXPLODE.EXE %d bytes, read from the floppy per file;'
               % (floppy, explode_bytes))
    out.append("EXPLODE's own run %d instructions per file besides decoding (DOSBox)" % overhead)
    commits = sum(r.commits for r in rows)
    if commits:
        out.append('%d commits of the new files (68h after the first write),'
                   ' each a third of the directory work per file' % commits)
    out.append('%-10s %12s %10s %10s' % ('PC', 'instr/s', 'disk B/s', 'dir s/file'))
    for pc in pcs:
        out.append('%-10s %12d %10d %10.2f' % (pc.name, pc.instructions_per_s,
                                                pc.disk_bytes_per_s, pc.dir_seconds))
    out.append('')
    head = '%-13s %8s %6s %-8s %8s %12s' % ('file', 'original', '.CMP', 'method', 'floppy', 'instructions')
    for pc in pcs:
        short = pc.name[:3]
        head += ' %8s %8s' % (short + ' inst', short + ' copy')
    out.append(head)
    totals = [0.0] * (2 * len(pcs))
    for r in rows:
        line = '%-13s %8d %6d %-8s %8d %12d' % (r.name, r.original, r.cmp_size, r.method,
                                              explode_bytes + r.cmp_size, overhead + r.instructions)
        for i, pc in enumerate(pcs):
            inst = file_install_seconds(pc, floppy, explode_bytes, overhead, r)
            copy = file_copy_seconds(pc, floppy, r)
            totals[2 * i] += inst
            totals[2 * i + 1] += copy
            line += ' %8.2f %8.2f' % (inst, copy)
        out.append(line)
    line = '%-13s %8d %6d %-8s %8d %12d' % (
        'total', sum(r.original for r in rows), sum(r.cmp_size for r in rows), '',
        sum(explode_bytes + r.cmp_size for r in rows), sum(overhead + r.instructions for r in rows))
    out.append(line + ''.join(' %8.2f' % t for t in totals))
    out.append('(floppy: bytes read, EXPLODE.EXE and the .CMP; instructions: EXPLODE\'s whole run;'
               ' seconds: install and plain COPY of the file)')
    slower = slower_than_copy(pcs, floppy, explode_bytes, overhead, rows)
    if slower:
        out.append('slower to install than to copy (the .CMP and its decoding against the time'
                   ' the copy leaves them):')
        out.extend('  ' + line for line in slower)
    out.append('')
    out.append('%-10s %-16s %8s' % ('PC', 'row', 'seconds'))
    for pc in pcs:
        s = summary(pc, floppy, explode_bytes, overhead, rows)
        for key in ('install', 'install, cached', 'copy', 'floor'):
            out.append('%-10s %-16s %8.2f' % (pc.name, key, s[key]))
        to_copy = s['install'] / s['copy']
        to_floor = s['install'] / s['floor']
        target = TARGETS.get(pc.name)
        out.append('%-10s %-16s %8.2f%s' % (
            pc.name, 'install/copy', to_copy,
            '' if target is None else '  target <= %.2f: %s' % (target, met(to_copy <= target))))
        out.append('%-10s %-16s %8.2f  aim <= %.2f: %s' % (pc.name, 'install/floor', to_floor,
                                                          FLOOR_AIM, met(to_floor <= FLOOR_AIM)))
    out.append('')
    out.append('with what DOS does per row (not in the rows above): COMMAND.COM %d bytes from the'
               ' hard disk' % COMMAND_COM_BYTES)
    out.append('and %d instructions a row (MS-DOS 4.00: the whole install %d, less EXPLODE\'s runs'
               ' %d, over %d rows);' % (DOS_ROW_INSTRUCTIONS, MSDOS_INSTALL_INSTRUCTIONS,
                                       MSDOS_EXPLODE_INSTRUCTIONS, MSDOS_ROWS))
    out.append('COPY %.2f instructions a byte (MS-DOS 4.00: %d for the %d bytes of the package)'
               % (COPY_INSTRUCTIONS_PER_BYTE, MSDOS_COPY_INSTRUCTIONS, MSDOS_PACKAGE_BYTES))
    explode_runs = sum(overhead + r.instructions for r in rows)
    out.append('the whole install: EXPLODE\'s runs %d + %d rows x %d = %d instructions'
               ' (MS-DOS 4.00 counted %d on the package\'s disk);'
               % (explode_runs, len(rows), DOS_ROW_INSTRUCTIONS,
                  explode_runs + len(rows) * DOS_ROW_INSTRUCTIONS, MSDOS_INSTALL_INSTRUCTIONS))
    out.append('the copy: %d instructions (MS-DOS 4.00 counted %d for the package\'s files)'
               % (round(sum(r.original for r in rows) * COPY_INSTRUCTIONS_PER_BYTE),
                  MSDOS_COPY_INSTRUCTIONS))
    out.append('%-10s %-16s %8s' % ('PC', 'row', 'seconds'))
    for pc in pcs:
        s = summary(pc, floppy, explode_bytes, overhead, rows)
        install = s['install'] + s['DOS per row']
        copy = s['copy'] + s['COPY itself']
        out.append('%-10s %-16s %8.2f' % (pc.name, 'DOS per row', s['DOS per row'] / len(rows)))
        out.append('%-10s %-16s %8.2f' % (pc.name, 'install with DOS', install))
        out.append('%-10s %-16s %8.2f' % (pc.name, 'copy with COPY', copy))
        out.append('%-10s %-16s %8.2f' % (pc.name, 'install/copy', install / copy))
        out.append('%-10s %-16s %8.2f' % (pc.name, 'install/floor', install / s['floor']))
    return '\n'.join(out) + '\n'


def brief(pcs, floppy, explode_bytes, overhead, rows):
    """The summary rows of report() alone, a column per PC."""
    sums = [summary(pc, floppy, explode_bytes, overhead, rows) for pc in pcs]
    lines = [('install, seconds', [s['install'] for s in sums]),
             ('plain COPY', [s['copy'] for s in sums]),
             ('floor', [s['floor'] for s in sums]),
             ('install/copy', [s['install'] / s['copy'] for s in sums]),
             ('install/floor', [s['install'] / s['floor'] for s in sums]),
             ('install with DOS', [s['install'] + s['DOS per row'] for s in sums])]
    out = ['%-22s' % 'install, modelled' + ''.join(' %9s' % pc.name for pc in pcs)]
    out.extend('%-22s' % label + ''.join(' %9.2f' % v for v in values) for label, values in lines)
    return '\n'.join(out) + '\n'


def slower_than_copy(pcs, floppy, explode_bytes, overhead, rows):
    """A line per file that installs slower than its copy on some PC: by
    how much, and the time its coding takes (reading the .CMP, decoding
    it) against the room the copy leaves it (the copy's time less what
    the install spends whatever the coding: EXPLODE.EXE's read and own
    run, the commits, the writes and directory work): a coding within
    the room would install no slower; with no room, none can."""
    lines = []
    for r in rows:
        parts = []
        for pc in pcs:
            inst = file_install_seconds(pc, floppy, explode_bytes, overhead, r)
            copy = file_copy_seconds(pc, floppy, r)
            if inst <= copy:
                continue
            coding = r.cmp_size / floppy + r.instructions / pc.instructions_per_s
            room = coding - (inst - copy)
            parts.append('%s by %.2f s (coding %.3f s, room %.3f s%s)'
                         % (pc.name[:3], inst - copy, coding, room,
                            ': no coding can' if room <= 0 else ''))
        if parts:
            lines.append('%-13s %s' % (r.name, '; '.join(parts)))
    return lines


def met(ok):
    return 'met' if ok else 'NOT met'


# ------------------------------------------------------------------ the recorded figures

INSTALL_LINE = re.compile(r'^(\S+)\s+install\s+(\d+\.\d+)\s*$')
OVERHEAD_LINE = re.compile(r"EXPLODE's own run (\d+) instructions per file")


def readme_block(text):
    """The lines between the markers, or None."""
    start = text.find(BEGIN_MARK)
    end = text.find(END_MARK)
    if start < 0 or end < start:
        return None
    return text[start + len(BEGIN_MARK):end]


def readme_figures(text):
    """({PC name: install seconds}, overhead) of the recorded block."""
    block = readme_block(text)
    if block is None:
        raise SystemExit('install_time: the file has no block between %s and %s'
                         % (BEGIN_MARK, END_MARK))
    figures = {}
    overhead = None
    for line in block.splitlines():
        m = INSTALL_LINE.match(line)
        if m:
            figures[m.group(1)] = float(m.group(2))
        m = OVERHEAD_LINE.search(line)
        if m:
            overhead = int(m.group(1))
    if overhead is None:
        raise SystemExit("install_time: the recorded block names no EXPLODE run overhead")
    return figures, overhead


def fenced(text):
    return '%s\n```\n%s```\n%s' % (BEGIN_MARK, text, END_MARK)


def update_readme(path, text):
    with open(path) as f:
        old = f.read()
    start = old.find(BEGIN_MARK)
    end = old.find(END_MARK)
    if start < 0 or end < start:
        raise SystemExit('install_time: %s has no block between %s and %s'
                         % (path, BEGIN_MARK, END_MARK))
    new = old[:start] + fenced(text) + old[end + len(END_MARK):]
    with open(path, 'w') as f:
        f.write(new)


def check(readme, pcs, floppy, explode_bytes, rows):
    """0 when no PC's modelled install is more than TOLERANCE slower than the
    recorded figures say; prints both on failure."""
    with open(readme) as f:
        figures, overhead = readme_figures(f.read())
    model = report(pcs, floppy, explode_bytes, overhead, rows)
    failed = []
    for pc in pcs:
        if pc.name not in figures:
            failed.append('the recorded figures have no install figure for %s' % pc.name)
            continue
        now = summary(pc, floppy, explode_bytes, overhead, rows)['install']
        limit = figures[pc.name] * (1 + TOLERANCE)
        verdict = 'ok' if now <= limit else 'SLOWER'
        print('%s: install %.2f s modelled, recorded %.2f s (limit %.2f): %s'
              % (pc.name, now, figures[pc.name], limit, verdict))
        if now < figures[pc.name] * (1 - TOLERANCE):
            print('  %s is quicker than the recorded figures say: write the new table in'
                  ' (bench/bench.sh --readme BUILD_DIR)' % pc.name)
        if now > limit:
            failed.append('%s: the install takes %.2f s, over the recorded %.2f s by %.1f%%'
                          % (pc.name, now, figures[pc.name], 100 * (now / figures[pc.name] - 1)))
    if failed:
        print('\nthe model now:\n' + model)
        with open(readme) as f:
            print('the recorded figures (%s):%s' % (readme, readme_block(f.read())))
        for line in failed:
            print('FAIL ' + line)
        return 1
    return 0


# ------------------------------------------------------------------ DOSBox

def measure_overhead(build, cycles):
    """EXPLODE's instructions on a .CMP of an empty file in DOSBox at
    cycles=fixed CYCLES (the least of RUNS runs), less count_decode.sh's
    count of it."""
    sys.path.insert(0, HERE)
    import dosbox_rate  # noqa: E402
    explode = os.path.join(build, 'dist', 'disk', 'EXPLODE.EXE')
    ticks = os.path.join(build, 'dos', 'TICKS.EXE')
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, 'EMPTY')
        cmp = os.path.join(tmp, 'EMPTY.CMP')
        open(empty, 'wb').close()
        subprocess.run([os.path.join(build, 'tools', 'cmppack'), 'pack', empty, cmp],
                       check=True, stdout=subprocess.DEVNULL)
        runs = dosbox_rate.instructions(explode, cmp, cycles, OVERHEAD_RUNS, ticks)
        counted = decode_counts(build, [cmp])[cmp][1]
    print('EXPLODE on an empty file: %s instructions in DOSBox (cycles=fixed %d),'
          ' %d of them counted by count_decode.sh'
          % (', '.join('%d' % n for n in runs), cycles, counted), file=sys.stderr)
    return max(0, min(runs) - counted)


# ------------------------------------------------------------------ the command

def parse_pc(text):
    m = re.match(r'^([^=]+)=(\d+),(\d+),(\d+(?:\.\d+)?)$', text)
    if not m:
        raise SystemExit('install_time: --pc wants NAME=INSTR/S,DISK_B/S,DIR_S, not %r' % text)
    return Pc(m.group(1), int(m.group(2)), int(m.group(3)), float(m.group(4)))


def main(argv):
    floppy = None
    overhead = EXPLODE_RUN_INSTRUCTIONS
    pcs = []
    check_readme = update = None
    measure_cycles = None
    explode_override = None
    files = None
    short = False
    args = list(argv)
    build = None
    while args:
        a = args.pop(0)
        if a == '--floppy':
            floppy = int(args.pop(0))
        elif a == '--overhead':
            overhead = int(args.pop(0))
        elif a == '--overhead-from':
            with open(args.pop(0)) as f:
                overhead = readme_figures(f.read())[1]
        elif a == '--explode-bytes':
            explode_override = int(args.pop(0))
        elif a == '--files':
            files = (args.pop(0), args.pop(0))
        elif a == '--pc':
            pcs.append(parse_pc(args.pop(0)))
        elif a == '--check':
            check_readme = args.pop(0)
        elif a == '--update-readme':
            update = args.pop(0)
        elif a == '--brief':
            short = True
        elif a == '--measure-overhead':
            measure_cycles = int(args.pop(0)) if args and args[0].isdigit() else 1000
        elif a.startswith('-'):
            raise SystemExit(__doc__)
        elif build is None:
            build = a
        else:
            raise SystemExit(__doc__)
    if build is None or (short and (update or check_readme)):
        raise SystemExit(__doc__)
    load_reference_figures(build)
    floppy = floppy or FLOPPY_BYTES_PER_S
    pcs = pcs or PCS
    explode_bytes, rows = measure(build, SRC, files)
    if explode_override is not None:
        explode_bytes = explode_override
    if check_readme:
        return check(check_readme, pcs, floppy, explode_bytes, rows)
    if measure_cycles:
        overhead = measure_overhead(build, measure_cycles)
    text = (brief if short else report)(pcs, floppy, explode_bytes, overhead, rows)
    print(text, end='')
    if update:
        update_readme(update, text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
