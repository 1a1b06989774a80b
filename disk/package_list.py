"""The package list, FOLDER/files.txt, as every Python and shell user of it
reads it: the disk builder, the demo, the benchmark and the tests.

A line is `PROGRAM NAME.EXT` (blanks or tabs between), the installer that
puts the file into the Windows directory and the file's name in FOLDER; a
line whose first character that is not blank is `#` is a comment, and blank
lines are skipped. Rows keep their order: it is the order of each install
table, and the first row of a PROGRAM gives its place in INSTALL.EXE's
list.

    python3 disk/package_list.py check [--disk SIZE] [--set] FOLDER   nothing, or one line and status 1
    python3 disk/package_list.py names FOLDER [PROGRAM]    NAME.EXT a line
    python3 disk/package_list.py programs FOLDER    PROGRAM a line, first-row order

A list is refused at its first fault, with one line that names
FOLDER/files.txt:LINE and what is wrong, before anything is built from it.
SIZE is the floppy the disk is made for (DISK_FORMATS, 1440 unless given):
its root directory bounds the rows.
"""

import collections
import os
import re
import sys

LIST_NAME = 'files.txt'
# MAX_INSTALL_FILES of installer/install_table.h: the slots of one table.
MAX_ROWS = 64
# The programs every disk carries besides the installers.
RESERVED_PROGRAMS = ('EXPLODE', 'WINPROBE', 'INSTALL')
# The files on every disk besides the installers and the packed rows.
OTHER_DISK_FILES = ('WINPROBE.EXE', 'EXPLODE.EXE', 'INSTALL.EXE', 'INSTALL.BAT', 'README.TXT')
# The folder's own text for the disk, if it has one.
OWN_README = 'README.TXT'
SECTOR = 512


class DiskFormat(collections.namedtuple('DiskFormat', 'size name tracks heads sectors cluster_sectors'
                                                      ' root_entries media fat_sectors')):
    """A floppy as DOS formats it: the boot sector's parameters, and what
    they leave for files."""

    @property
    def total_sectors(self):
        return self.tracks * self.heads * self.sectors

    @property
    def root_sectors(self):
        return self.root_entries * 32 // SECTOR

    @property
    def cluster(self):
        return self.cluster_sectors * SECTOR

    @property
    def clusters(self):
        # Behind the boot sector, the two FATs and the root directory.
        data = self.total_sectors - 1 - 2 * self.fat_sectors - self.root_sectors
        return data // self.cluster_sectors

    @property
    def data_bytes(self):
        return self.clusters * self.cluster

    @property
    def file_entries(self):
        # One entry of the root directory is the volume label.
        return self.root_entries - 1


# The standard DOS formats of the drives of the period (what FORMAT and
# mformat -f make of each): tracks, heads, sectors a track, sectors a
# cluster, root directory entries, media byte, sectors a FAT.
DISK_FORMATS = collections.OrderedDict((f.size, f) for f in (
    DiskFormat(360, '360 KB', 40, 2, 9, 2, 112, 0xFD, 2),
    DiskFormat(720, '720 KB', 80, 2, 9, 2, 112, 0xF9, 3),
    DiskFormat(1200, '1.2 MB', 80, 2, 15, 1, 224, 0xF9, 7),
    DiskFormat(1440, '1.44 MB', 80, 2, 18, 1, 224, 0xF0, 9),
    DiskFormat(2880, '2.88 MB', 80, 2, 36, 2, 240, 0xF0, 9),
))
DEFAULT_DISK = 1440


def disk_format(size):
    """The DiskFormat of SIZE (KB, as a number or its text); ValueError
    naming the sizes there are for any other."""
    try:
        return DISK_FORMATS[int(size)]
    except (KeyError, ValueError):
        raise ValueError('no floppy of %s KB: the sizes are %s'
                         % (shown(str(size)), ', '.join(str(s) for s in DISK_FORMATS)))


# DOS takes these names for its devices whatever the extension: a file
# NUL.WAV cannot be made, and an installer CON.EXE cannot be started. Besides
# DOS's own, the drivers' devices that CONFIG.SYS commonly loads: the
# expanded and extended memory managers' (EMM386 also as EMMQXXX0 with
# NOEMS, HIMEM), SMARTDRV's, SETVER's, the Microsoft mouse driver's, the
# usual name of a CD-ROM driver for MSCDEX, POWER's and DBLSPACE's. DOSBox
# has EMMXXXX0 with its EMS: EMMXXXX0.WAV there is "cannot read the file".
DEVICES = ('CON', 'PRN', 'AUX', 'NUL', 'COM1', 'COM2', 'COM3', 'COM4',
           'LPT1', 'LPT2', 'LPT3', 'CLOCK$', 'CONFIG$',
           'EMMXXXX0', 'EMMQXXX0', 'XMSXXXX0', 'SMARTAAR', 'SETVERXX', 'MS$MOUSE',
           'MSCD000', 'MSCD001', '$IDLE$', 'DBLSBIN$')
# Commands the command interpreter runs itself: a user who types an
# installer's name at the disk's prompt (README.TXT lists them) would get
# the built-in, which wins over a program of its name.
# MS-DOS's internal commands up to 6.22, and DOSBox's shell's (HELP /ALL:
# ATTRIB, CHOICE, DELETE, HELP and SUBST are its own).
BUILT_INS = ('BREAK', 'CALL', 'CD', 'CHCP', 'CHDIR', 'CLS', 'COPY', 'CTTY', 'DATE',
             'DEL', 'DIR', 'ECHO', 'ERASE', 'EXIT', 'FOR', 'GOTO', 'IF', 'LH',
             'LOADHIGH', 'MD', 'MKDIR', 'PATH', 'PAUSE', 'PROMPT', 'RD', 'REM',
             'REN', 'RENAME', 'RMDIR', 'SET', 'SHIFT', 'TIME', 'TRUENAME', 'TYPE',
             'VER', 'VERIFY', 'VOL',
             'ATTRIB', 'CHOICE', 'DELETE', 'HELP', 'SUBST')

PROGRAM_RE = re.compile(r'[A-Z]{1,8}\Z')
NAME_RE = re.compile(r'([A-Z0-9_-]{1,8})\.([A-Z0-9_-]{1,3})\Z')


class ListError(Exception):
    """A fault of the list: str() is the one line that names it."""

    def __init__(self, path, line, what):
        where = '%s:%d' % (shown_path(path), line) if line else shown_path(path)
        Exception.__init__(self, '%s: %s' % (where, what))
        self.line = line


class Row:
    def __init__(self, line, program, name):
        self.line = line          # its line number in files.txt
        self.program = program    # the installer build, 1 to 8 letters
        self.name = name          # NAME.EXT, in the folder and in Windows
        self.base = name.split('.')[0]

    @property
    def packed(self):
        return self.base + '.CMP'


def shown(text):
    """TEXT for a message: a control or non-ASCII byte as \\xNN."""
    return ''.join(c if 32 <= ord(c) < 127 else '\\x%02x' % ord(c) for c in text)


def shown_path(path):
    """A host path for a message, on one line: a control character, or a
    byte the file system's encoding cannot give (Python holds it as a lone
    surrogate), as \\xNN; any other character as it is."""
    out = []
    for c in path:
        code = ord(c)
        if 0xDC80 <= code <= 0xDCFF:
            out.append('\\x%02x' % (code - 0xDC00))
        elif code < 32 or code == 127:
            out.append('\\x%02x' % code)
        else:
            out.append(c)
    return ''.join(out)


def list_path(folder):
    return os.path.join(folder, LIST_NAME)


_cmp_max_length = []


def cmp_max_length():
    """The largest file a .CMP holds: CMP_MAX_LENGTH of cmp/cmp_format.h, the
    constant the packer and EXPLODE are built with, read from that one place."""
    if not _cmp_max_length:
        header = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'cmp', 'cmp_format.h')
        with open(header) as f:
            found = re.search(r'\bCMP_MAX_LENGTH\s*=\s*(0[xX][0-9A-Fa-f]+|[0-9]+)[uUlL]*\s*;', f.read())
        if not found:
            raise RuntimeError('%s defines no CMP_MAX_LENGTH' % header)
        _cmp_max_length.append(int(found.group(1), 0))
    return _cmp_max_length[0]


def outside(folder, path):
    """Where PATH leads, when that is outside FOLDER (a symbolic link to a
    file elsewhere), else None."""
    real = os.path.realpath(path)
    if os.path.commonpath([real, os.path.realpath(folder)]) != os.path.realpath(folder):
        return real
    return None


def parse(folder, disk=DEFAULT_DISK):
    """The rows of FOLDER/files.txt, each checked on its own and against the
    rows before it, for a disk of DISK KB (None: for no disk, as the texts
    that name the rows read them); raises ListError at the first fault."""
    form = disk_format(disk) if disk is not None else None
    path = list_path(folder)
    if not os.path.isdir(folder):
        raise ListError(path, 0, 'there is no folder %s' % shown_path(folder))
    if not os.path.isfile(path):
        raise ListError(path, 0, 'there is no such file: the folder needs its list of files')
    with open(path, 'rb') as f:
        data = f.read()
    rows = []
    by_name = {}
    by_packed = {}
    per_program = {}
    lines = data.split(b'\n')
    if lines and lines[-1] == b'':
        lines.pop()
    for number, raw in enumerate(lines, 1):
        # A list saved on DOS or Windows ends its lines with CR LF.
        text = raw.rstrip(b'\r').decode('latin-1')
        # Blanks and tabs only, as the build's reader splits (cmake/Payload.cmake).
        fields = [field for field in re.split(r'[ \t]+', text) if field]
        if not fields or fields[0].startswith('#'):
            continue
        if len(fields) != 2:
            raise ListError(path, number, "'%s' is not 'PROGRAM NAME.EXT'" % shown(text.strip(' \t')))
        program, name = fields
        if program in DEVICES:
            raise ListError(path, number, 'PROGRAM %s is the name of a DOS device' % program)
        if not PROGRAM_RE.match(program):
            raise ListError(path, number, 'PROGRAM %s is not 1 to 8 letters A to Z in upper case' % shown(program))
        if program in RESERVED_PROGRAMS:
            raise ListError(path, number, 'PROGRAM %s: the disk has a program of that name already'
                            ' (EXPLODE, WINPROBE and INSTALL are taken)' % program)
        if program in BUILT_INS:
            raise ListError(path, number, 'PROGRAM %s is a command of the command interpreter:'
                            ' typed at the prompt, it would not start the installer' % program)
        # A device is a device whatever the extension, and a name holding
        # one of the characters our names leave out ($) says so.
        if name.split('.')[0] in DEVICES:
            raise ListError(path, number, '%s: %s is the name of a DOS device' % (name, name.split('.')[0]))
        match = NAME_RE.match(name)
        if not match:
            raise ListError(path, number, '%s is not a DOS 8.3 name in upper case'
                            ' (1 to 8 of A-Z 0-9 _ -, a dot, 1 to 3 more)' % shown(name))
        if name in by_name:
            raise ListError(path, number, '%s is named twice (also on line %d)' % (name, by_name[name].line))
        row = Row(number, program, name)
        if row.packed in by_packed:
            first = by_packed[row.packed]
            raise ListError(path, number, '%s would be packed as %s, as %s of line %d is'
                            % (name, row.packed, first.name, first.line))
        file_path = os.path.join(folder, name)
        check_file(path, number, folder, file_path)
        count = per_program.get(program, 0) + 1
        if count > MAX_ROWS:
            raise ListError(path, number, '%s is row %d of %s: an installer\'s table holds %d'
                            % (name, count, program, MAX_ROWS))
        per_program[program] = count
        # The root directory takes the installers, the other programs and
        # texts, and one packed file a row.
        entries = len(per_program) + len(OTHER_DISK_FILES) + len(rows) + 1
        if form and entries > form.file_entries:
            raise ListError(path, number, '%s would be file %d of the disk: the root directory of'
                            ' a %s floppy holds %d' % (row.packed, entries, form.name, form.file_entries))
        by_name[name] = row
        by_packed[row.packed] = row
        rows.append(row)
    if not rows:
        raise ListError(path, max(len(lines), 1), 'the list names no file')
    own = os.path.join(folder, OWN_README)
    if os.path.lexists(own):
        check_file(own, 0, folder, own)
    return rows


def check_file(path, number, folder, file_path):
    """A file that goes on the disk, named at line NUMBER of the list PATH
    (0: the file itself): there, readable, in FOLDER, and one a .CMP holds."""
    if os.path.isdir(file_path):
        raise ListError(path, number, '%s is a directory, not a file' % shown_path(file_path))
    if not os.path.isfile(file_path):
        raise ListError(path, number, '%s is missing' % shown_path(file_path))
    # The disk holds the folder's files: a link to a file elsewhere is most
    # likely one the publisher never meant to ship, or one that changes
    # under them; a copy in the folder says that it is meant.
    elsewhere = outside(folder, file_path)
    if elsewhere:
        raise ListError(path, number, '%s is a symbolic link to %s, outside the folder: put the file'
                        ' itself into the folder' % (shown_path(file_path), shown_path(elsewhere)))
    if not os.access(file_path, os.R_OK):
        raise ListError(path, number, '%s cannot be read' % shown_path(file_path))
    size = os.path.getsize(file_path)
    if size > cmp_max_length():
        raise ListError(path, number, '%s is %d bytes: a .CMP file holds at most %d'
                        % (shown_path(file_path), size, cmp_max_length()))


def programs(rows):
    """The installer builds in the order of their first row."""
    seen = []
    for row in rows:
        if row.program not in seen:
            seen.append(row.program)
    return seen


def names(rows, program=None):
    return [row.name for row in rows if program in (None, row.program)]


def clusters(size, disk=DEFAULT_DISK):
    """The bytes SIZE takes on a disk of DISK KB: whole clusters."""
    cluster = disk_format(disk).cluster
    return (size + cluster - 1) // cluster * cluster


def check_fit(path, rows, other_sizes, packed_sizes, disk=DEFAULT_DISK):
    """Raises ListError at the first row whose packed file no longer fits on
    a disk of DISK KB after the programs and texts (other_sizes) and the
    rows before it; returns the bytes left free."""
    form = disk_format(disk)
    room = form.data_bytes
    used = sum(clusters(size, disk) for size in other_sizes)
    total = used + sum(clusters(packed_sizes[row.packed], disk) for row in rows)
    for row in rows:
        used += clusters(packed_sizes[row.packed], disk)
        if used > room:
            raise ListError(path, row.line, '%s (%d bytes as %s) does not fit on the %s disk:'
                            ' %d bytes too many at this row, %d for the whole list'
                            % (row.name, packed_sizes[row.packed], row.packed, form.name,
                               used - room, total - room))
    return room - used


# The files on the first disk of a set besides the installers and the packed
# rows, and on each later one: every disk carries EXPLODE and the mark that
# tells INSTALL which disk of which set it is.
SET_MARK_FILE = 'DISK.ID'
SET_FIRST_FILES = OTHER_DISK_FILES + (SET_MARK_FILE,)
SET_LATER_FILES = ('EXPLODE.EXE', SET_MARK_FILE)
MAX_SET_DISKS = 99


def split_set(path, rows, first_sizes, later_sizes, program_sizes, packed_sizes, disk=DEFAULT_DISK):
    """The disk of each row of a set, in list order: a row goes on the disk
    of the row before it while it fits there (its packed file, and its
    installer if that disk has none of its rows yet), else it begins the
    next disk. first_sizes and later_sizes are the bytes of the other files
    of the first and of every later disk, program_sizes the installers'
    (an upper bound: each is built for its rows on one disk). Raises
    ListError at a row that does not fit on a disk of its own."""
    form = disk_format(disk)
    disks = []
    number = 0
    used = entries = 0
    programs = set()

    def fits(used, entries):
        return used <= form.data_bytes and entries <= form.file_entries

    for row in rows:
        new_program = row.program not in programs
        more = clusters(packed_sizes[row.packed], disk) + (clusters(program_sizes[row.program], disk)
                                                            if new_program else 0)
        if number == 0 or not fits(used + more, entries + 1 + new_program):
            number += 1
            if number > MAX_SET_DISKS:
                raise ListError(path, row.line, '%s would be on disk %d: a set has %d at most'
                                % (row.name, number, MAX_SET_DISKS))
            others = first_sizes if number == 1 else later_sizes
            used = sum(clusters(size, disk) for size in others)
            entries = len(others)
            programs = set()
            more = clusters(packed_sizes[row.packed], disk) + clusters(program_sizes[row.program], disk)
            if not fits(used + more, entries + 2):
                raise ListError(path, row.line, '%s (%d bytes as %s) does not fit on a %s disk of the set'
                                ' even alone: %d bytes too many'
                                % (row.name, packed_sizes[row.packed], row.packed, form.name,
                                   used + more - form.data_bytes))
            new_program = True
        used += more
        entries += 1 + new_program
        programs.add(row.program)
        disks.append(number)
    return disks


USAGE = """usage: package_list.py check [--disk SIZE] [--set] FOLDER
       package_list.py names FOLDER [PROGRAM]
       package_list.py programs FOLDER"""


def main(argv):
    args = argv[1:]
    if args[:1] in (['--help'], ['-h']):
        print(USAGE)
        return 0
    disk = DEFAULT_DISK
    if args[:1] == ['check'] and args[1:2] == ['--disk'] and len(args) > 2:
        disk = args[2]
        del args[1:3]
    # A set spreads the rows over its disks: no one disk's root directory
    # bounds them (split_set checks each disk's once the files are packed).
    whole = True
    if args[:1] == ['check'] and args[1:2] == ['--set']:
        whole = False
        del args[1:2]
    if not 2 <= len(args) <= 3 or args[0] not in ('check', 'names', 'programs') or \
            (len(args) == 3 and args[0] != 'names'):
        print(USAGE, file=sys.stderr)
        return 2
    try:
        disk_format(disk)
        rows = parse(args[1], disk if whole else None)
    except ValueError as e:
        print('package_list.py: --disk: %s' % e, file=sys.stderr)
        return 2
    except ListError as e:
        print(e, file=sys.stderr)
        return 1
    if args[0] == 'names':
        print('\n'.join(names(rows, args[2] if len(args) > 2 else None)))
    elif args[0] == 'programs':
        print('\n'.join(programs(rows)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
