"""The drives of a run: host folders copied or made from {path: bytes},
FAT floppy images made and read back with mtools, and what every drive
holds after the run."""

import os
import re
import shutil
import subprocess
import tempfile

from dosbox_config import DosboxError, disk_module, quote_host

mtools = disk_module('mtools')

FLOPPY_SIZES = (160, 180, 320, 360, 720, 1200, 1440, 2880)


class Floppy:
    """A floppy image to mount: files {DOS relative path: bytes or host path}
    or a host folder, formatted as SIZE KB."""

    def __init__(self, files=None, size=1440, folder=None):
        if size not in FLOPPY_SIZES:
            raise ValueError('floppy size %r not one of %r' % (size, FLOPPY_SIZES))
        self.files = files or {}
        self.size = size
        self.folder = folder


def split_dos_path(path):
    """'C:\\DIR\\F.TXT' as ('C', 'DIR\\F.TXT'), upper case."""
    m = re.match(r'^([A-Za-z]):\\?(.*)$', path)
    if not m:
        raise ValueError('%r is not a drive-qualified DOS path' % path)
    return m.group(1).upper(), m.group(2).replace('/', '\\').strip('\\').upper()


# ---------------------------------------------------------------- mtools

def _mtools(command, image, args):
    """COMMAND on IMAGE (disk/mtools.py: the image's name never reaches a
    shell): its output, or DosboxError."""
    try:
        proc = mtools.run(command, image, args, env={'MTOOLS_NO_VFAT': '1'}, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=60)
    except OSError as e:
        raise DosboxError('%s cannot open %s: %s' % (command, image, e.strerror))
    if proc.returncode != 0:
        raise DosboxError('%s failed on %s: %s\n%s' % (command, image, ' '.join(args),
                                                       proc.stdout.decode('latin-1')))
    return proc.stdout


def _mtools_path(rel):
    return '::/' + rel.replace('\\', '/').strip('/').upper()


def make_floppy_image(path, files=None, size=1440, folder=None):
    """Makes a FAT image at PATH holding FILES ({relative path: bytes or host
    path}) and/or a host FOLDER's tree, names upper-cased."""
    _mtools('mformat', path, ['-f', str(size), '-C', '::'])
    entries = {}
    if folder:
        for root, dirs, names in os.walk(folder):
            dirs.sort()
            for n in sorted(names):
                host = os.path.join(root, n)
                entries[os.path.relpath(host, folder)] = host
    entries.update(files or {})
    with tempfile.TemporaryDirectory(prefix='floppy') as staging:
        for rel, content in sorted(entries.items()):
            add_to_image(path, rel, content, staging)


def read_floppy_image(path):
    """Every file of the image as {DOS relative path (upper case, '\\'): bytes},
    hidden and system files too (mdir -b alone leaves them out)."""
    listing = _mtools('mdir', path, ['-/', '-a', '-b', '::']) if _image_has_files(path) else b''
    out = {}
    for line in listing.decode('latin-1').splitlines():
        line = line.strip()
        if not line.startswith('::/') or line.endswith('/'):
            continue
        rel = line[3:]
        data = _mtools('mtype', path, ['::/' + rel])
        out[rel.replace('/', '\\').upper()] = data
    return out


def _image_has_files(path):
    try:
        proc = mtools.run('mdir', path, ['-a', '-b', '::'], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=60)
    except OSError:
        return False
    return proc.returncode == 0 and proc.stdout.strip() != b''


def add_to_image(img, rel, content, scratch):
    """Copies CONTENT (bytes, or a host path) into the image as REL, making
    its folders; SCRATCH is a host folder for the bytes on their way."""
    parts = rel.replace('\\', '/').strip('/').split('/')
    for i in range(1, len(parts)):
        sub = '::/' + '/'.join(parts[:i]).upper()
        mtools.run('mmd', img, ['-D', 's', sub], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if isinstance(content, (bytes, bytearray)):
        host = os.path.join(scratch, 'add.tmp')
        with open(host, 'wb') as f:
            f.write(content)
    else:
        host = str(content)
    _mtools('mcopy', img, ['-o', host, _mtools_path(rel)])


# ---------------------------------------------------------------- folders

def read_tree(folder):
    """Every file under FOLDER as {relative path (upper case, '\\'): bytes}."""
    out = {}
    for root, dirs, names in os.walk(folder):
        for n in names:
            host = os.path.join(root, n)
            rel = os.path.relpath(host, folder).replace(os.sep, '\\').upper()
            with open(host, 'rb') as f:
                out[rel] = f.read()
    return out


def _make_drive_folder(drive, dest):
    if drive is None:
        os.makedirs(dest)
    elif isinstance(drive, dict):
        os.makedirs(dest)
        _place_files(dest, drive)
    else:
        if not os.path.isdir(drive):
            raise DosboxError('drive folder %s does not exist' % drive)
        shutil.copytree(drive, dest)


def _place_files(root, files):
    for rel, content in files.items():
        host = os.path.join(root, *rel.replace('\\', '/').strip('/').split('/'))
        os.makedirs(os.path.dirname(host), exist_ok=True)
        if isinstance(content, (bytes, bytearray)):
            with open(host, 'wb') as f:
                f.write(content)
        else:
            shutil.copyfile(str(content), host)


# ---------------------------------------------------------------- drives

def _is_image(drive):
    return isinstance(drive, Floppy) or (isinstance(drive, str) and os.path.isfile(drive))


class Drives:
    """The mounted drives of one run, made under RUN_DIR: DRIVES as run_dos
    takes them, FILES_IN {DOS path: bytes or host path} added to them."""

    def __init__(self, run_dir, drives, files_in):
        per_drive_files = {}
        for path, content in files_in.items():
            drive, rel = split_dos_path(path)
            per_drive_files.setdefault(drive, {})[rel] = content
        self.mounts = []
        self.folders = {}
        self.images = {}
        for letter in sorted(drives):
            drive = drives[letter]
            extra = per_drive_files.get(letter, {})
            if _is_image(drive):
                img = os.path.join(run_dir, 'drive_%s.img' % letter.lower())
                if isinstance(drive, Floppy):
                    make_floppy_image(img, dict(drive.files, **extra), drive.size, drive.folder)
                else:
                    shutil.copyfile(drive, img)
                    for rel, content in extra.items():
                        add_to_image(img, rel, content, run_dir)
                self.images[letter] = img
                self.mounts.append('imgmount %s %s -t floppy' % (letter.lower(), quote_host(img)))
            else:
                folder = os.path.join(run_dir, 'drive_%s' % letter.lower())
                _make_drive_folder(drive, folder)
                _place_files(folder, extra)
                self.folders[letter] = folder
                self.mounts.append('mount %s %s' % (letter.lower(), quote_host(folder)))

    def contents(self):
        """{letter: {relative path: bytes}} of every drive as it is now."""
        out = {}
        for letter, folder in self.folders.items():
            out[letter] = read_tree(folder)
        for letter, img in self.images.items():
            out[letter] = read_floppy_image(img)
        return out
