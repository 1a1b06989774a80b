"""mtools on a FAT image whose name no shell reads.

mtools hands an image's name that holds a shell's characters to sh -c
"echo NAME" to expand it: mdir -i 'a`touch X`.img' runs touch, and so would
a build or a test whose folder has such a name. Each command here gets the
image as an open descriptor's name, /dev/fd/N, and never its path. The
files copied in and out are named as they are: mtools reads those names
itself.
"""

import os
import subprocess

# The commands that only read the image; the others change it, and
# mformat makes it (its -C then writes the whole image over the empty file).
READING = ('mdir', 'mtype')


def run(command, image, args, env=None, **run_args):
    """COMMAND (mdir, mtype, mcopy, mmd, mattrib, mformat ...) with -i on
    IMAGE and then ARGS, as subprocess.run gives it back; ENV the variables
    besides the caller's (MTOOLS_SKIP_CHECK is always set), RUN_ARGS
    subprocess.run's own (stdout, check, timeout ...)."""
    if command in READING:
        flags = os.O_RDONLY
    elif command == 'mformat':
        flags = os.O_RDWR | os.O_CREAT | os.O_TRUNC
    else:
        flags = os.O_RDWR
    fd = os.open(image, flags, 0o644)
    try:
        return subprocess.run([command, '-i', '/dev/fd/%d' % fd] + list(args), pass_fds=(fd,),
                              env=dict(os.environ, MTOOLS_SKIP_CHECK='1', **(env or {})), **run_args)
    finally:
        os.close(fd)
