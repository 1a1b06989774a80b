"""What an installation from the install disk must leave, for the DOSBox
scenarios that run the installers with the real EXPLODE: the console text
of each row and the check that the files are where the answer said and
nowhere else."""

import os

import dosbox_harness as h

SOUNDS = h.payload('WAVINST')
HELP = h.payload('HLPINST')
END_PROMPT = b'Press any key to continue...'
# INSTALL's last lines.
ENDED = b'INSTALL has ended.\r\nA file is installed only where EXPLODE said Expanded for it above.\r\n'
PROMPT = b'Enter desired directory name: '


def image():
    return h.built('dist', 'install.img')


def missing(directory):
    return b'\x07Directory ' + directory.encode('latin-1') + b' does not exist\r\n' + PROMPT


def expanded(source_drive, directory, names):
    """What the progress line and EXPLODE write for each row."""
    return b''.join(('%s\r\nExpanded %s%s.CMP to %s\\%s\r\n'
                     % (n, source_drive, n[:-4], directory, n)).encode('latin-1') for n in names)


def rel(directory):
    return directory[3:].upper()


def drive_files(drives):
    """The files each drive ({rel: content}, a host folder or an image)
    holds before the run, named as the harness names them after it."""
    before = {}
    for letter, drive in drives.items():
        if isinstance(drive, dict):
            before[letter] = set(k.upper() for k in drive)
        elif os.path.isdir(drive):
            before[letter] = set(os.path.relpath(os.path.join(root, n), drive).replace(os.sep, '\\').upper()
                                 for root, _, names in os.walk(drive) for n in names)
        else:
            before[letter] = set(h.read_floppy_image(drive))
    return before


class Landing:
    def assert_landed_only(self, r, before, directory, names):
        """names are in directory, byte for byte, and no other file came or went."""
        letter = directory[0]
        for name in names:
            path = '%s\\%s' % (directory, name)
            self.assertEqual(r.read(path), h.package_bytes(name), path + r.describe())
        for drive, files in before.items():
            with self.subTest(drive=drive):
                want = set(files)
                if drive == letter:
                    want |= set(('%s\\%s' % (rel(directory), n)).lstrip('\\') for n in names)
                self.assertEqual(set(r.files(drive)), want, r.describe())
