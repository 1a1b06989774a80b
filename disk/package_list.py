"""The package list, FOLDER/files.txt, as every Python and shell user of it
reads it: the disk builder, the demo, the benchmark and the tests.

A line is `PROGRAM NAME.EXT` (blanks or tabs between), the installer that
puts the file into the Windows directory and the file's name in FOLDER; a
line whose first character that is not blank is `#` is a comment, and blank
lines are skipped. Rows keep their order: it is the order of each install
table, and the first row of a PROGRAM gives its place in INSTALL.BAT.

    python3 disk/package_list.py check FOLDER       nothing, or one line and status 1
    python3 disk/package_list.py names FOLDER [PROGRAM]    NAME.EXT a line
    python3 disk/package_list.py programs FOLDER    PROGRAM a line, first-row order

A list is refused at its first fault, with one line that names
FOLDER/files.txt:LINE and what is wrong, before anything is built from it.
"""

import os
import re
import sys

LIST_NAME = 'files.txt'
# MAX_INSTALL_FILES of installer/install_table.h: the slots of one table.
MAX_ROWS = 64
# The programs every disk carries besides the installers, and the batch.
RESERVED_PROGRAMS = ('EXPLODE', 'WINPROBE', 'INSTALL')
# A 1.44 MB floppy as mformat -f 1440 makes it: 224 root directory entries,
# one of them the volume label, and 2,847 clusters of 512 bytes.
ROOT_ENTRIES = 224 - 1
CLUSTER = 512
DISK_BYTES = 2847 * CLUSTER
# The files on every disk besides the installers and the packed rows.
OTHER_DISK_FILES = ('WINPROBE.EXE', 'EXPLODE.EXE', 'INSTALL.BAT', 'README.TXT')

# DOS takes these names for its devices whatever the extension: a file
# NUL.WAV cannot be made, and an installer CON.EXE cannot be started.
DEVICES = ('CON', 'PRN', 'AUX', 'NUL', 'COM1', 'COM2', 'COM3', 'COM4',
           'LPT1', 'LPT2', 'LPT3')
# Commands COMMAND.COM runs itself: INSTALL.BAT started in the disk's own
# directory names the installers without a path, and the built-in would win.
BUILT_INS = ('BREAK', 'CALL', 'CD', 'CHCP', 'CHDIR', 'CLS', 'COPY', 'CTTY', 'DATE',
             'DEL', 'DIR', 'ECHO', 'ERASE', 'EXIT', 'FOR', 'GOTO', 'IF', 'LH',
             'LOADHIGH', 'MD', 'MKDIR', 'PATH', 'PAUSE', 'PROMPT', 'RD', 'REM',
             'REN', 'RENAME', 'RMDIR', 'SET', 'SHIFT', 'TIME', 'TRUENAME', 'TYPE',
             'VER', 'VERIFY', 'VOL')

PROGRAM_RE = re.compile(r'[A-Z]{1,8}\Z')
NAME_RE = re.compile(r'([A-Z0-9_-]{1,8})\.([A-Z0-9_-]{1,3})\Z')


class ListError(Exception):
    """A fault of the list: str() is the one line that names it."""

    def __init__(self, path, line, what):
        where = '%s:%d' % (path, line) if line else path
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


def list_path(folder):
    return os.path.join(folder, LIST_NAME)


def parse(folder):
    """The rows of FOLDER/files.txt, each checked on its own and against the
    rows before it; raises ListError at the first fault."""
    path = list_path(folder)
    if not os.path.isdir(folder):
        raise ListError(path, 0, 'there is no folder %s' % folder)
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
        if not PROGRAM_RE.match(program):
            raise ListError(path, number, 'PROGRAM %s is not 1 to 8 letters A to Z in upper case' % shown(program))
        if program in RESERVED_PROGRAMS:
            raise ListError(path, number, 'PROGRAM %s: the disk has a program of that name already'
                            ' (EXPLODE, WINPROBE and INSTALL are taken)' % program)
        if program in DEVICES:
            raise ListError(path, number, 'PROGRAM %s is the name of a DOS device' % program)
        if program in BUILT_INS:
            raise ListError(path, number, 'PROGRAM %s is a command of the command interpreter:'
                            ' INSTALL.BAT could not start it' % program)
        match = NAME_RE.match(name)
        if not match:
            raise ListError(path, number, '%s is not a DOS 8.3 name in upper case'
                            ' (1 to 8 of A-Z 0-9 _ -, a dot, 1 to 3 more)' % shown(name))
        if match.group(1) in DEVICES:
            raise ListError(path, number, '%s: %s is the name of a DOS device' % (name, match.group(1)))
        if name in by_name:
            raise ListError(path, number, '%s is named twice (also on line %d)' % (name, by_name[name].line))
        row = Row(number, program, name)
        if row.packed in by_packed:
            first = by_packed[row.packed]
            raise ListError(path, number, '%s would be packed as %s, as %s of line %d is'
                            % (name, row.packed, first.name, first.line))
        file_path = os.path.join(folder, name)
        if os.path.isdir(file_path):
            raise ListError(path, number, '%s is a directory, not a file' % file_path)
        if not os.path.isfile(file_path):
            raise ListError(path, number, '%s is missing' % file_path)
        if not os.access(file_path, os.R_OK):
            raise ListError(path, number, '%s cannot be read' % file_path)
        count = per_program.get(program, 0) + 1
        if count > MAX_ROWS:
            raise ListError(path, number, '%s is row %d of %s: an installer\'s table holds %d'
                            % (name, count, program, MAX_ROWS))
        per_program[program] = count
        # The root directory takes the installers, the other programs and
        # texts, and one packed file a row.
        entries = len(per_program) + len(OTHER_DISK_FILES) + len(rows) + 1
        if entries > ROOT_ENTRIES:
            raise ListError(path, number, '%s would be file %d of the disk: the root directory of'
                            ' a 1.44 MB floppy holds %d' % (row.packed, entries, ROOT_ENTRIES))
        by_name[name] = row
        by_packed[row.packed] = row
        rows.append(row)
    if not rows:
        raise ListError(path, max(len(lines), 1), 'the list names no file')
    return rows


def programs(rows):
    """The installer builds in the order of their first row."""
    seen = []
    for row in rows:
        if row.program not in seen:
            seen.append(row.program)
    return seen


def names(rows, program=None):
    return [row.name for row in rows if program in (None, row.program)]


def clusters(size):
    return (size + CLUSTER - 1) // CLUSTER * CLUSTER


def check_fit(path, rows, other_sizes, packed_sizes):
    """Raises ListError at the first row whose packed file no longer fits on
    the disk after the programs and texts (other_sizes) and the rows before
    it; returns the bytes left free."""
    used = sum(clusters(size) for size in other_sizes)
    total = used + sum(clusters(packed_sizes[row.packed]) for row in rows)
    for row in rows:
        used += clusters(packed_sizes[row.packed])
        if used > DISK_BYTES:
            raise ListError(path, row.line, '%s (%d bytes as %s) does not fit on the 1.44 MB disk:'
                            ' %d bytes too many at this row, %d for the whole list'
                            % (row.name, packed_sizes[row.packed], row.packed,
                               used - DISK_BYTES, total - DISK_BYTES))
    return DISK_BYTES - used


def main(argv):
    usage = 'usage: package_list.py check|names|programs FOLDER [PROGRAM]'
    if len(argv) < 3 or argv[1] not in ('check', 'names', 'programs') or len(argv) > 4:
        print(usage, file=sys.stderr)
        return 2
    try:
        rows = parse(argv[2])
    except ListError as e:
        print(e, file=sys.stderr)
        return 1
    if argv[1] == 'names':
        print('\n'.join(names(rows, argv[3] if len(argv) > 3 else None)))
    elif argv[1] == 'programs':
        print('\n'.join(programs(rows)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
