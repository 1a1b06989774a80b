"""The install disk's own files and the disk itself, from a package folder
(disk/package_list.py reads its list):

    make_disk.py install-bat TEMPLATE OUT          INSTALL.BAT, which names the command to type
    make_disk.py readme TEMPLATE FOLDER OUT [DISKS]  FOLDER/README.TXT, or one made from the list
                                                   (for a set of DISKS disks)
    make_disk.py split SIZE FOLDER PARTS MAP       MAP: each row's disk of a set, by the sizes in PARTS
    make_disk.py set-disk SIZE FOLDER MAP N DISK_DIR IMAGE FILE...
        as disk, for disk N of a set and its rows
    make_disk.py disk SIZE FOLDER DISK_DIR IMAGE FILE...
        DISK_DIR made afresh with exactly FILE... (the programs, the texts and
        the packed rows), and IMAGE, a floppy of SIZE KB (360, 720, 1200,
        1440 or 2880) of them; a row that does not fit is refused at its line
        of files.txt before either is touched

Every text is written with CR LF line ends, whatever the checkout did.

The templates are the disk's texts with fields in them:
    @NAME@              a value (see readme_values)
    @EACH@line          the line once per installer, its fields set, and a
                        block of such lines repeated as one
    @FIRST@line         in such a block: only for the first installer
INSTALL.BAT's template has none: INSTALL.EXE does the installing, and the
batch only answers its own name typed in full.
"""

import os
import re
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mtools  # noqa: E402
import package_list  # noqa: E402

# COMMAND.COM reads at most this many characters of a batch line.
MAX_BATCH_LINE = 127
README_WIDTH = 72
FIELD_RE = re.compile(r'@[A-Z_]+@')


def read_template(path):
    with open(path, 'rb') as f:
        text = f.read().decode('latin-1')
    return text.replace('\r\n', '\n').split('\n')[:-1]


def expand_blocks(lines, installers, fields_of):
    """@EACH@ and @FIRST@ blocks repeated once per installer."""
    out = []
    i = 0
    while i < len(lines):
        if not lines[i].startswith(('@EACH@', '@FIRST@')):
            out.append(lines[i])
            i += 1
            continue
        block = []
        while i < len(lines) and lines[i].startswith(('@EACH@', '@FIRST@')):
            block.append(lines[i])
            i += 1
        for n, installer in enumerate(installers):
            fields = fields_of(installer)
            for line in block:
                if line.startswith('@FIRST@'):
                    if n:
                        continue
                    line = line[len('@FIRST@'):]
                else:
                    line = line[len('@EACH@'):]
                out.append(set_fields(line, fields))
    return out


def set_fields(text, fields):
    for name, value in fields.items():
        text = text.replace('@%s@' % name, value)
    return text


def wrap(words, prefix, width, between=' '):
    lines = []
    line = prefix
    for word in words:
        if line != prefix and len(line) + len(between) + len(word) > width:
            lines.append(line)
            line = prefix
        line += word if line == prefix else between + word
    lines.append(line)
    return lines


def finish(lines, template):
    left = [line for line in lines if FIELD_RE.search(line)]
    if left:
        raise SystemExit('%s: no value for %s' % (template, FIELD_RE.search(left[0]).group(0)))
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def install_bat(template):
    lines = read_template(template)
    for line in lines:
        if len(line) > MAX_BATCH_LINE:
            raise SystemExit('%s: a line longer than COMMAND.COM reads' % template)
    return finish(lines, template)


def readme_values(rows):
    names = []
    for installer in package_list.programs(rows):
        names += wrap(package_list.names(rows, installer), '  ', README_WIDTH, '  ')
    first = rows[0]
    return {'FILE_NAMES': '\n'.join(names),
            'FIRST_PACKED': first.packed, 'FIRST_NAME': first.name}


def readme(template, rows, disks=1):
    def fields_of(installer):
        count = len(package_list.names(rows, installer))
        return {'INSTALLER_COLUMN': ('%s.EXE' % installer).ljust(15),
                'FILE_COUNT': '%d file%s' % (count, '' if count == 1 else 's')}

    lines = expand_blocks(read_template(template), package_list.programs(rows), fields_of)
    values = readme_values(rows)
    if disks > 1:
        values['THIS_DISK'] = 'disk 1 of %d' % disks
        values['SET_STEP'] = ('  5. INSTALL asks for disk%s 2%s in turn: put each in drive A:\n'
                              '     and press a key.' % ('s' if disks > 2 else '',
                                                        ' to %d' % disks if disks > 2 else ''))
    else:
        values['THIS_DISK'] = 'this disk'
        lines = [line for line in lines if line != '@SET_STEP@']
    text = set_fields('\n'.join(lines), values)
    return finish(text.split('\n'), template)


def write_atomically(path, data):
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def mformat_args(form):
    """mformat's options for the boot sector of FORM, every parameter given
    rather than left to the defaults of an mtools version."""
    return ['-t', str(form.tracks), '-h', str(form.heads), '-s', str(form.sectors),
            '-c', str(form.cluster_sectors), '-r', str(form.root_sectors), '-L', str(form.fat_sectors),
            '-m', '0x%02X' % form.media, '-d', '2', '-R', '1']


BOOT_SECTOR = struct.Struct('<11xHBHBHHBHHH')


def boot_sector_parameters(image):
    """The BIOS parameter block of IMAGE as the fields of a DiskFormat
    (sector size, then the DiskFormat fields the block holds), for the check
    that mformat made what was asked."""
    with open(image, 'rb') as f:
        head = f.read(BOOT_SECTOR.size)
    (sector, per_cluster, reserved, fats, root, total, media, per_fat, per_track,
     heads) = BOOT_SECTOR.unpack(head)
    return {'sector': sector, 'cluster_sectors': per_cluster, 'reserved': reserved, 'fats': fats,
            'root_entries': root, 'total_sectors': total, 'media': media, 'fat_sectors': per_fat,
            'sectors': per_track, 'heads': heads}


def format_image(image, form):
    mtools.run('mformat', image, ['-C'] + mformat_args(form) + ['-v', 'INSTALL', '::'], check=True)
    made = boot_sector_parameters(image)
    want = {'sector': package_list.SECTOR, 'cluster_sectors': form.cluster_sectors, 'reserved': 1,
            'fats': 2, 'root_entries': form.root_entries, 'total_sectors': form.total_sectors,
            'media': form.media, 'fat_sectors': form.fat_sectors, 'sectors': form.sectors,
            'heads': form.heads}
    if made != want or os.path.getsize(image) != form.total_sectors * package_list.SECTOR:
        raise SystemExit('make_disk: mformat made %s for the %s floppy %s' % (made, form.name, want))


def set_map(path):
    """{NAME.EXT: disk} of a set's map, DISK NAME.EXT a line."""
    with open(path, encoding='latin-1') as f:
        return dict((name, int(disk)) for disk, name in (line.split() for line in f if line.strip()))


def split(size, folder, parts, map_path):
    """The map of a set: each row's disk, by the sizes of the files packed
    and the programs built for the whole list in PARTS."""
    rows = package_list.parse(folder, None)
    size_of = lambda name: os.path.getsize(os.path.join(parts, name))
    # The mark is written with the set's numbers: this long at most.
    mark = len('SET 12345678 DISK 99 OF 99\r\n')
    first = [mark if n == package_list.SET_MARK_FILE else size_of(n) for n in package_list.SET_FIRST_FILES]
    later = [mark if n == package_list.SET_MARK_FILE else size_of(n) for n in package_list.SET_LATER_FILES]
    programs = dict((p, size_of(p + '.EXE')) for p in package_list.programs(rows))
    packed = dict((row.packed, size_of(row.packed)) for row in rows)
    disks = package_list.split_set(package_list.list_path(folder), rows, first, later, programs, packed, size)
    write_atomically(map_path, ''.join('%d %s\n' % (d, row.name) for d, row in zip(disks, rows)).encode('latin-1'))


def make_disk(size, folder, disk_dir, image, files, rows=None):
    form = package_list.disk_format(size)
    if rows is None:
        rows = package_list.parse(folder, size)
    packed = {os.path.basename(f): os.path.getsize(f) for f in files if f.upper().endswith('.CMP')}
    others = [os.path.getsize(f) for f in files if not f.upper().endswith('.CMP')]
    wanted = set(row.packed for row in rows)
    if set(packed) != wanted:
        raise SystemExit('make_disk: the packed files %s are not those of the list %s'
                         % (sorted(packed), sorted(wanted)))
    package_list.check_fit(package_list.list_path(folder), rows, others, packed, size)
    # The image is made beside its place and renamed, and the folder made
    # afresh, so that neither keeps a file of an earlier list.
    work = tempfile.mkdtemp(prefix='disk.', dir=os.path.dirname(os.path.abspath(image)))
    try:
        tmp_image = os.path.join(work, 'install.img')
        format_image(tmp_image, form)
        mtools.run('mcopy', tmp_image, ['-m'] + list(files) + ['::'], check=True)
        tmp_disk = os.path.join(work, 'disk')
        os.mkdir(tmp_disk)
        for f in files:
            shutil.copy2(f, os.path.join(tmp_disk, os.path.basename(f)))
        if os.path.isdir(disk_dir):
            shutil.rmtree(disk_dir)
        os.replace(tmp_disk, disk_dir)
        os.replace(tmp_image, image)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    try:
        if len(argv) == 4 and argv[1] == 'install-bat':
            write_atomically(argv[3], install_bat(argv[2]))
        elif len(argv) in (5, 6) and argv[1] == 'readme':
            own = os.path.join(argv[3], 'README.TXT')
            if os.path.isfile(own):
                with open(own, 'rb') as f:
                    text = f.read().replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')
            else:
                text = readme(argv[2], package_list.parse(argv[3], None), int(argv[5]) if len(argv) == 6 else 1)
            write_atomically(argv[4], text)
        elif len(argv) > 6 and argv[1] == 'disk':
            make_disk(argv[2], argv[3], argv[4], argv[5], argv[6:])
        elif len(argv) == 6 and argv[1] == 'split':
            split(argv[2], argv[3], argv[4], argv[5])
        elif len(argv) > 8 and argv[1] == 'set-disk':
            disk_of = set_map(argv[4])
            rows = [row for row in package_list.parse(argv[3], None) if disk_of.get(row.name) == int(argv[5])]
            make_disk(argv[2], argv[3], argv[6], argv[7], argv[8:], rows)
        else:
            print(__doc__.split('\n\n')[1], file=sys.stderr)
            return 2
    except package_list.ListError as e:
        print(e, file=sys.stderr)
        return 1
    except ValueError as e:
        print('make_disk: %s' % e, file=sys.stderr)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
