"""How the harness sets DOSBox up: the folders the build hands over through
the environment (and the payload list in the source tree), the configuration
file every run gets, and the command line that starts DOSBox so that it
never outlives the test."""

import importlib
import os
import shutil
import sys

WORK_DRIVE = 'Y'
DEFAULT_TIMEOUT = 60
# DOSBox keeps about eleven -c commands: the work drive, the call and exit
# leave room for eight other drives.
MAX_DRIVES = 8

CONF_TEMPLATE = """\
[sdl]
fullscreen=false
output=surface
autolock=false
waitonerror=false
priority=normal,normal
[dosbox]
machine=svga_s3
memsize={memsize}
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=auto
cycles={cycles}
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=true
ems=true
umb=true
keyboardlayout=none
[ipx]
ipx=false
[autoexec]
"""


class DosboxError(AssertionError):
    """A run that did not give a usable result; the message says why."""


class DosboxTimeout(DosboxError):
    """DOSBox did not exit within the time limit and was killed."""


def _env_dir(var):
    path = os.environ.get(var)
    if not path:
        raise DosboxError('%s is not set: run the test through ctest' % var)
    return path


def dos_bin_dir():
    return _env_dir('DOS_BIN_DIR')


def source_dir():
    return _env_dir('SOURCE_DIR')


def built(*parts):
    """A path in the build folder (beside the DOS programs' folder), which a
    target of the build makes; fails when it has not been made."""
    path = os.path.join(os.path.dirname(dos_bin_dir()), *parts)
    if not os.path.exists(path):
        raise AssertionError('%s is missing: build it first' % path)
    return path


def package_bytes(name):
    """A payload file's original bytes, from package/."""
    with open(os.path.join(source_dir(), 'package', name), 'rb') as f:
        return f.read()


def disk_module(name):
    """A module of disk/, the disk builder's own: package_list, mtools."""
    folder = os.path.join(os.environ.get('SOURCE_DIR') or
                          os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'), 'disk')
    if folder not in sys.path:
        sys.path.insert(0, folder)
    return importlib.import_module(name)


def package_list():
    """disk/package_list.py, the one reader of a package folder's files.txt."""
    return disk_module('package_list')


def read_payload_list(path):
    """A package folder's files.txt as [(installer build, file name)], in its
    order (the list is checked as the disk builder checks it)."""
    return [(row.program, row.name) for row in package_list().parse(os.path.dirname(path))]


def payload(program=None):
    """The payload's file names in list order: all, or those one installer
    build (WAVINST, HLPINST) installs."""
    reader = package_list()
    return reader.names(reader.parse(os.path.join(source_dir(), 'package')), program)


def keep_run_folders():
    return os.environ.get('KEEP_DOSBOX') == '1'


def dos_exe(name):
    """Host path of a DOS program from the build; fails the test if missing."""
    path = os.path.join(dos_bin_dir(), name)
    if not os.path.isfile(path):
        # The build may write the name in another case.
        folder = os.path.dirname(path)
        if os.path.isdir(folder):
            for entry in os.listdir(folder):
                if entry.upper() == name.upper():
                    return os.path.join(folder, entry)
        raise DosboxError('DOS program %s is missing (looked in %s): build it first'
                          % (name, folder))
    return path


def quote_host(path):
    if '"' in path:
        raise DosboxError('host path %r cannot be mounted' % path)
    return '"%s"' % path


def write_conf(path, cycles, memsize):
    with open(path, 'w') as f:
        f.write(CONF_TEMPLATE.format(cycles=cycles, memsize=memsize))


def dosbox_command(conf, work, mounts, batch):
    """The command line: the work drive first, then MOUNTS (mount or imgmount
    commands), then `call` of BATCH on the work drive and exit."""
    args = _death_signal_prefix() + [os.environ.get('DOSBOX', 'dosbox'), '-conf', conf,
                                     '-c', 'mount %s %s' % (WORK_DRIVE.lower(), quote_host(work))]
    for m in mounts:
        args += ['-c', m]
    args += ['-c', 'call %s:\\%s' % (WORK_DRIVE, batch), '-c', 'exit']
    return args


def dosbox_env(run_dir):
    # No window and no sound device; HOME keeps DOSBox's own files in the run.
    return dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy',
                HOME=run_dir)


def _death_signal_prefix():
    # When the test itself is killed (CTest's TIMEOUT, a signal), DOSBox must
    # go with it instead of spinning on a `pause` for ever. util-linux's
    # setpriv sets the parent-death signal and then runs DOSBox.
    setpriv = shutil.which('setpriv')
    return [setpriv, '--pdeathsig', 'KILL'] if setpriv else []
