#!/usr/bin/python3
"""scripts/make-disk.sh's work once it has read its options and installed
what is missing:

    publish.py SIZE BUILD FOLDER OUT

checks FOLDER's list for a floppy of SIZE KB and OUT, copies the list and
its files into a package folder of the build's own, builds the programs and
the disk there (in BUILD, kept for the next run, or in a temporary folder
when BUILD is ''), prints what was packed, and only then puts OUT/disk/ and
OUT/install.img in place.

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
import package_list  # noqa: E402
from package_list import shown_path  # noqa: E402

ME = 'make-disk.sh'
# A path the build's rules take as it is: no blank, quote, '$', ';', '\\',
# '*', control character or other byte that CMake, make or sh would read.
PLAIN_PATH = re.compile(r'[-A-Za-z0-9_./+]+\Z')
DISK = 'disk'
IMAGE = 'install.img'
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


def check_out(folder, out):
    if os.path.lexists(out) and not os.path.isdir(out):
        raise Refused(2, '%s is not a folder' % shown_path(out))
    if inside(out, folder):
        raise Refused(2, 'OUT %s is FOLDER %s or inside it: give the disk a folder of its own'
                      % (shown_path(out), shown_path(folder)))
    check_earlier_disk(out)


def mtools(command, image, *args):
    """An mtools COMMAND on IMAGE, as subprocess.run gives it back. mtools
    hands an image's name that holds a shell's characters to sh -c "echo
    NAME" to expand it (mdir -i 'a`touch X`.img' runs touch), so it gets the
    file as an open descriptor's name, /dev/fd/N, and never the path."""
    fd = os.open(image, os.O_RDONLY)
    try:
        return subprocess.run([command, '-i', '/dev/fd/%d' % fd] + list(args), pass_fds=(fd,),
                              env=dict(os.environ, MTOOLS_SKIP_CHECK='1', MTOOLS_NO_VFAT='1'),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    finally:
        os.close(fd)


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


def check_earlier_disk(out):
    """OUT/disk and OUT/install.img are replaced only as an earlier run left
    them: both there, and every file of the folder on the image, byte for
    byte, and no other. Anything else in them (a note of the user's, a file
    changed since) is not ours to delete."""
    disk, image = os.path.join(out, DISK), os.path.join(out, IMAGE)
    has_disk, has_image = os.path.lexists(disk), os.path.lexists(image)
    if not has_disk and not has_image:
        return
    mine = ('make-disk.sh replaces only the disk it made there, OUT/disk and OUT/install.img'
            ' as it wrote them: move it away or give another OUT')
    if not has_disk or not has_image:
        raise Refused(1, '%s is there without %s: %s' % (shown_path(disk if has_disk else image),
                                                         IMAGE if has_disk else 'OUT/' + DISK, mine))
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


def build_disk(build, package, size, log_path):
    """Configures and builds the disk; True when it was made."""
    jobs = str(len(os.sched_getaffinity(0)))
    with open(log_path, 'wb') as log:
        for command in (['cmake', '-S', ROOT, '-B', build, '-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DDISK_ONLY=ON',
                         '-DPACKAGE_DIR=' + package, '-DDISK_FORMAT=%d' % size],
                        ['cmake', '--build', build, '-j', jobs, '--target', 'dist']):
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
    # "FILE: ok, N bytes, METHOD, check ..." from cmppack test.
    said = subprocess.run([cmppack, 'test', packed], stdout=subprocess.PIPE).stdout.decode('latin-1')
    found = re.search(r': ok, \d+ bytes, ([^,]*),', said)
    return found.group(1) if found else '?'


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


def put_in_place(disk, image, out):
    """The new disk is copied into OUT under names of its own first (a move
    out of the build may be a copy), and only then takes the place of the
    earlier one, so that OUT never holds half a disk under the real names."""
    os.makedirs(out, exist_ok=True)
    check_earlier_disk(out)
    staging = tempfile.mkdtemp(prefix='.make-disk.', dir=out)
    try:
        shutil.copytree(disk, os.path.join(staging, DISK))
        shutil.copy2(image, os.path.join(staging, IMAGE))
        if os.path.isdir(os.path.join(out, DISK)):
            os.replace(os.path.join(out, DISK), os.path.join(staging, 'old'))
        os.replace(os.path.join(staging, DISK), os.path.join(out, DISK))
        os.replace(os.path.join(staging, IMAGE), os.path.join(out, IMAGE))
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def free_bytes(image):
    # mdir ends with a line such as "  1 366 528 bytes free".
    listing = mtools('mdir', image, '::').stdout.decode('latin-1')
    found = re.search(r'^ *([0-9 ]*[0-9]) bytes free', listing, re.M)
    return int(found.group(1).replace(' ', '')) if found else -1


def publish(size, build, folder, out):
    try:
        form = package_list.disk_format(size)
    except ValueError as e:
        raise Refused(2, '--disk: %s' % e)
    if not folder or not out:
        raise Refused(2, 'FOLDER and OUT must not be empty')
    check_out(folder, out)
    rows = package_list.parse(folder, size)
    build, temporary = build_folder(build, folder, out)
    try:
        package = os.path.join(build, PACKAGE)
        stage(folder, rows, package)
        if os.path.isdir(os.path.join(build, BUILD_DIST)):
            shutil.rmtree(os.path.join(build, BUILD_DIST))
        log = os.path.join(build, 'make-disk.log')
        if not build_disk(build, package, form.size, log):
            print(build_failure(log, package, folder, out), file=sys.stderr)
            return 1
        disk = os.path.join(build, BUILD_DIST, DISK)
        image = os.path.join(build, BUILD_DIST, IMAGE)
        report(rows, package, disk, os.path.join(build, 'tools', 'cmppack'))
        count, free = len(os.listdir(disk)), free_bytes(image)
        put_in_place(disk, image, out)
    finally:
        if temporary:
            shutil.rmtree(build, ignore_errors=True)
    print('made %s and %s: %d files, %d bytes free on the %s disk'
          % (shown_path(os.path.join(out, DISK)), shown_path(os.path.join(out, IMAGE)), count, free, form.name))
    return 0


def main(argv):
    if len(argv) != 5:
        print(__doc__.split('\n\n')[1], file=sys.stderr)
        return 2
    # Ended by a signal, the temporary folders go as on any other failure.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    try:
        return publish(argv[1], argv[2], argv[3], argv[4])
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
