#!/usr/bin/python3
"""scripts/make-disk.sh's work once it has read its options and installed
what is missing:

    publish.py SIZE BUILD SET FOLDER OUT

checks FOLDER's list for a floppy of SIZE KB and OUT, copies the list and
its files into a package folder of the build's own, builds the programs and
the disk there (in BUILD, kept for the next run, or in a temporary folder
when BUILD is ''), prints what was packed, and only then puts OUT/disk/ and
OUT/install.img in place. With SET '1', a set of disks: the files are packed
and the programs built for the whole list first, their sizes split the rows
over the disks, and the disks are built then, OUT/disk1/ and OUT/disk1.img,
OUT/disk2/ ...

FOLDER, OUT and BUILD are data here, whatever they hold: they reach the
tools as arguments of their own, and the build never sees FOLDER or OUT at
all, only the package folder, whose path has none of the characters that
CMake, make or a shell would read. Messages show a path on one line
(package_list.shown_path). Status 0: made; 1: the list or OUT refused, or
the build failed; 2: FOLDER, OUT or BUILD cannot be used as given.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import cmp_tool  # noqa: E402
import mtools as mtools_run  # noqa: E402
import package_list  # noqa: E402
from package_list import shown_path  # noqa: E402

ME = 'make-disk.sh'
# A path the build's rules take as it is: no blank, quote, '$', ';', '\\',
# '*', control character or other byte that CMake, make or sh would read.
PLAIN_PATH = re.compile(r'[-A-Za-z0-9_./+]+\Z')
DISK = 'disk'
IMAGE = 'install.img'
# The disks of a set: disk1/ and disk1.img, disk2/ ...
SET_DISK = re.compile(r'disk([1-9][0-9]?)(\.img)?\Z')
SET_MAP = 'set_map.txt'
# What make-disk.sh keeps in a build folder of its own (--build): the
# package it stages, and the build's disk (dist/), both made afresh each run.
PACKAGE = 'package'
BUILD_DIST = 'dist'


class Refused(Exception):
    def __init__(self, status, text):
        Exception.__init__(self, '%s: %s' % (ME, text))
        self.status = status


def inside(path, folder):
    """PATH is FOLDER or below it, both as the file system resolves them."""
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return os.path.commonpath([path, folder]) == folder


def check_out(folder, out, as_set):
    if os.path.lexists(out) and not os.path.isdir(out):
        raise Refused(2, '%s is not a folder' % shown_path(out))
    if inside(out, folder):
        raise Refused(2, 'OUT %s is FOLDER %s or inside it: give the disk a folder of its own'
                      % (shown_path(out), shown_path(folder)))
    for disk, image in earlier_disks(out, as_set):
        check_earlier_disk(out, disk, image)


def earlier_disks(out, as_set):
    """The (folder, image) names of the disk, or of every disk of a set, that
    an earlier run may have left in OUT."""
    if not as_set:
        return [(DISK, IMAGE)]
    numbers = set()
    if os.path.isdir(out):
        for name in os.listdir(out):
            found = SET_DISK.match(name)
            if found:
                numbers.add(int(found.group(1)))
    return [('disk%d' % n, 'disk%d.img' % n) for n in sorted(numbers)]


def mtools(command, image, *args):
    """A reading mtools COMMAND on IMAGE (mtools.py: its name never reaches
    a shell), as subprocess.run gives it back."""
    return mtools_run.run(command, image, args, env={'MTOOLS_NO_VFAT': '1'},
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def image_files(image):
    """{NAME: bytes} of the root directory of a FAT image, hidden and system
    files too; None when mtools cannot read it."""
    listing = mtools('mdir', image, '-a', '-b', '::')
    if listing.returncode != 0:
        return None
    out = {}
    for line in listing.stdout.decode('latin-1').splitlines():
        if not line.startswith('::/') or line.endswith('/'):
            return None
        data = mtools('mtype', image, line)
        if data.returncode != 0:
            return None
        out[line[3:].upper()] = data.stdout
    return out


def check_earlier_disk(out, disk_name=DISK, image_name=IMAGE):
    """OUT/disk and OUT/install.img (or a disk of a set) are replaced only as
    an earlier run left them: both there, and every file of the folder on
    the image, byte for byte, and no other. Anything else in them (a note
    of the user's, a file changed since) is not ours to delete."""
    disk, image = os.path.join(out, disk_name), os.path.join(out, image_name)
    has_disk, has_image = os.path.lexists(disk), os.path.lexists(image)
    if not has_disk and not has_image:
        return
    mine = ('make-disk.sh replaces only the disk it made there, OUT/%s and OUT/%s'
            ' as it wrote them: move it away or give another OUT' % (disk_name, image_name))
    if not has_disk or not has_image:
        raise Refused(1, '%s is there without %s: %s' % (shown_path(disk if has_disk else image),
                                                         image_name if has_disk else 'OUT/' + disk_name, mine))
    if os.path.islink(disk) or not os.path.isdir(disk) or os.path.islink(image) or not os.path.isfile(image):
        raise Refused(1, '%s or %s is not a plain folder and file: %s'
                      % (shown_path(disk), shown_path(image), mine))
    on_image = image_files(image)
    if on_image is None:
        raise Refused(1, '%s is not a floppy image mtools reads: %s' % (shown_path(image), mine))
    names = sorted(os.listdir(disk))
    for name in names:
        path = os.path.join(disk, name)
        if os.path.islink(path) or not os.path.isfile(path) or name not in on_image:
            raise Refused(1, '%s is not a file of %s: %s' % (shown_path(path), shown_path(image), mine))
        with open(path, 'rb') as f:
            if f.read() != on_image[name]:
                raise Refused(1, '%s differs from its copy on %s: %s'
                              % (shown_path(path), shown_path(image), mine))
    more = sorted(set(on_image) - set(names))
    if more:
        raise Refused(1, '%s holds %s, which %s does not: %s'
                      % (shown_path(image), package_list.shown(more[0]), shown_path(disk), mine))


def build_folder(build, folder, out):
    """The folder to build in and whether it is a temporary one. A kept
    build folder must be new, empty, or one an earlier --build made (its
    cache names our package folder), so that nothing else is deleted in it."""
    if not build:
        tmp = tempfile.gettempdir()
        if not PLAIN_PATH.match(tmp):
            tmp = '/tmp'
        return tempfile.mkdtemp(prefix='make-disk.', dir=tmp), True
    build = os.path.abspath(build)
    if not PLAIN_PATH.match(build):
        raise Refused(2, '--build %s: the build takes a folder whose path is letters, digits and'
                      ' _ . / + - only' % shown_path(build))
    if os.path.lexists(build) and not os.path.isdir(build):
        raise Refused(2, '--build %s is not a folder' % shown_path(build))
    for what, path in (('FOLDER', folder), ('OUT', out)):
        if inside(path, build):
            raise Refused(2, '%s %s is inside --build %s, which make-disk.sh rewrites'
                          % (what, shown_path(path), shown_path(build)))
    if os.path.isdir(build) and os.listdir(build):
        cache = os.path.join(build, 'CMakeCache.txt')
        want = 'PACKAGE_DIR:PATH=%s\n' % os.path.join(build, PACKAGE)
        ours = False
        if os.path.isfile(cache):
            with open(cache, encoding='latin-1') as f:
                ours = want in f.readlines()
        if not ours:
            raise Refused(2, '--build %s holds files that an earlier --build did not make: give a new'
                          ' or empty folder' % shown_path(build))
    os.makedirs(build, exist_ok=True)
    return build, False


def stage(folder, rows, package):
    """PACKAGE made afresh with the list, the folder's README.TXT if it has
    one, and every row's file, each with its date and time (the .CMP keeps
    them): the one folder the build reads, a copy, so that the files checked
    are the files packed."""
    if os.path.isdir(package):
        shutil.rmtree(package)
    os.makedirs(package)
    names = [package_list.LIST_NAME] + package_list.names(rows)
    if os.path.isfile(os.path.join(folder, package_list.OWN_README)):
        names.append(package_list.OWN_README)
    for name in names:
        shutil.copy2(os.path.join(folder, name), os.path.join(package, name))


def build_disk(build, package, size, log_path, as_set=False, set_map=''):
    """Configures and builds the disk (or, for a set without its map yet,
    only the packed files and the programs); True when it was made. The
    set's settings are given every time, so that a kept build forgets
    those of an earlier run."""
    jobs = str(len(os.sched_getaffinity(0)))
    target = 'disk_parts' if as_set and not set_map else 'dist'
    with open(log_path, 'ab') as log:
        for command in (['cmake', '-S', ROOT, '-B', build, '-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DDISK_ONLY=ON',
                         '-DPACKAGE_DIR=' + package, '-DDISK_FORMAT=%d' % size,
                         '-DDISK_SET=%s' % ('ON' if as_set else 'OFF'), '-DDISK_SET_MAP=' + set_map],
                        ['cmake', '--build', build, '-j', jobs, '--target', target]):
            if subprocess.run(command, stdout=log, stderr=subprocess.STDOUT).returncode != 0:
                return False
    return True


def build_failure(log_path, package, folder, out):
    """What a failed build says: a row that does not fit names its line, as
    the list's other refusals do, under the folder's own name; anything
    else is shown as it came."""
    with open(log_path, 'rb') as f:
        lines = f.read().decode('latin-1').splitlines()
    staged = package_list.list_path(package) + ':'
    for line in lines:
        if line.startswith(staged) and re.match(r'\d+: ', line[len(staged):]):
            return shown_path(package_list.list_path(folder)) + ':' + line[len(staged):]
    return '\n'.join(lines[-40:] + ['%s: the build failed; nothing was written to %s' % (ME, shown_path(out))])


def method_of(cmppack, packed):
    found = cmp_tool.fields(cmppack, packed)
    return found['method'] if found else '?'


def report(rows, package, disk, cmppack):
    print('%-13s %-9s %9s %9s  %s' % ('file', 'installer', 'bytes', 'packed', 'method'))
    for program in package_list.programs(rows):
        for row in rows:
            if row.program == program:
                packed = os.path.join(disk, row.packed)
                print('%-13s %-9s %9d %9d  %s' % (row.name, program, os.path.getsize(os.path.join(package, row.name)),
                                                  os.path.getsize(packed), method_of(cmppack, packed)))
    # The programs, then the texts.
    others = [n for n in sorted(os.listdir(disk)) if not n.endswith('.CMP')]
    for name in [n for n in others if n.endswith('.EXE')] + [n for n in others if not n.endswith('.EXE')]:
        print('%-13s %-9s %9d' % (name, '-', os.path.getsize(os.path.join(disk, name))))


def put_in_place(disks, out, as_set=False):
    """The new disks ([(folder, image, folder's name, image's name)]) are
    copied into OUT under names of their own first (a move out of the build
    may be a copy), and only then take the place of the earlier ones, so
    that OUT never holds half a disk under the real names; disks of an
    earlier, longer set go, once they are shown to be as it left them."""
    os.makedirs(out, exist_ok=True)
    earlier = earlier_disks(out, as_set)
    for disk_name, image_name in earlier:
        check_earlier_disk(out, disk_name, image_name)
    staging = tempfile.mkdtemp(prefix='.make-disk.', dir=out)
    try:
        for disk, image, disk_name, image_name in disks:
            shutil.copytree(disk, os.path.join(staging, disk_name))
            shutil.copy2(image, os.path.join(staging, image_name))
        for n, (disk_name, image_name) in enumerate(earlier):
            for name in (disk_name, image_name):
                if os.path.lexists(os.path.join(out, name)):
                    os.replace(os.path.join(out, name), os.path.join(staging, 'old%d%s' % (n, name)))
        for _, _, disk_name, image_name in disks:
            os.replace(os.path.join(staging, disk_name), os.path.join(out, disk_name))
            os.replace(os.path.join(staging, image_name), os.path.join(out, image_name))
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def free_bytes(image):
    # mdir ends with a line such as "  1 366 528 bytes free".
    listing = mtools('mdir', image, '::').stdout.decode('latin-1')
    found = re.search(r'^ *([0-9 ]*[0-9]) bytes free', listing, re.M)
    return int(found.group(1).replace(' ', '')) if found else -1


def split_rows(build, package, size, folder):
    """make_disk.py split over the packed files and programs: the map's
    path, or None and the line that refuses a row that fits no disk, at its
    line of FOLDER's list."""
    map_path = os.path.join(build, SET_MAP)
    done = subprocess.run([sys.executable, os.path.join(HERE, 'make_disk.py'), 'split', str(size), package,
                           os.path.join(build, BUILD_DIST, 'parts'), map_path],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        said = done.stderr.decode('latin-1').strip()
        staged = package_list.list_path(package) + ':'
        if said.startswith(staged):
            said = shown_path(package_list.list_path(folder)) + ':' + said[len(staged):]
        return None, said
    return map_path, None


def publish(size, build, as_set, folder, out):
    try:
        form = package_list.disk_format(size)
    except ValueError as e:
        raise Refused(2, '--disk: %s' % e)
    if not folder or not out:
        raise Refused(2, 'FOLDER and OUT must not be empty')
    check_out(folder, out, as_set)
    rows = package_list.parse(folder, None if as_set else size)
    build, temporary = build_folder(build, folder, out)
    try:
        package = os.path.join(build, PACKAGE)
        stage(folder, rows, package)
        if os.path.isdir(os.path.join(build, BUILD_DIST)):
            shutil.rmtree(os.path.join(build, BUILD_DIST))
        log = os.path.join(build, 'make-disk.log')
        if os.path.exists(log):
            os.remove(log)
        set_map = ''
        if as_set:
            if not build_disk(build, package, form.size, log, as_set=True):
                print(build_failure(log, package, folder, out), file=sys.stderr)
                return 1
            set_map, refused = split_rows(build, package, form.size, folder)
            if refused:
                print(refused, file=sys.stderr)
                return 1
        if not build_disk(build, package, form.size, log, as_set, set_map):
            print(build_failure(log, package, folder, out), file=sys.stderr)
            return 1
        dist = os.path.join(build, BUILD_DIST)
        if as_set:
            count = max(int(line.split()[0]) for line in open(set_map))
            names = [('disk%d' % n, 'disk%d.img' % n) for n in range(1, count + 1)]
        else:
            names = [(DISK, IMAGE)]
        disks = [(os.path.join(dist, d), os.path.join(dist, i), d, i) for d, i in names]
        for disk, image, disk_name, _ in disks:
            if as_set:
                print('%s:' % disk_name)
            report([r for r in rows if os.path.exists(os.path.join(disk, r.packed))], package, disk,
                   os.path.join(build, 'tools', 'cmppack'))
        made = [(d, i, len(os.listdir(disk)), free_bytes(image)) for disk, image, d, i in disks]
        put_in_place(disks, out, as_set)
    finally:
        if temporary:
            shutil.rmtree(build, ignore_errors=True)
    for d, i, count, free in made:
        print('made %s and %s: %d files, %d bytes free on the %s disk'
              % (shown_path(os.path.join(out, d)), shown_path(os.path.join(out, i)), count, free, form.name))
    return 0


def main(argv):
    if len(argv) != 6:
        print(__doc__.split('\n\n')[1], file=sys.stderr)
        return 2
    # Ended by a signal, the temporary folders go as on any other failure.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    try:
        return publish(argv[1], argv[2], argv[3] == '1', argv[4], argv[5])
    except Refused as e:
        print(e, file=sys.stderr)
        return e.status
    except package_list.ListError as e:
        print(e, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130


if __name__ == '__main__':
    sys.exit(main(sys.argv))
