"""Runs DOS scenarios in DOSBox 0.74, headless, and brings back what they left.

Each run gets its own temporary folder with a generated configuration (no
sound, no speaker, fixed video, no mouse lock), copies of the drives it mounts
and a work drive Y: that holds the scenario batch, the input files and the
result files. Runs share nothing, so they can go in parallel under ctest -j.

    from dosbox_harness import run_dos, run_line, record_status, Floppy, dos_exe

    r = run_dos(
        drives={'A': Floppy({'WAVINST.EXE': dos_exe('WAVINST.EXE')}),
                'C': {'WINDOWS\\WIN.INI': b''}},          # or a host folder
        cwd='C:\\',                                       # current drive and dir
        script=run_line('A:\\WAVINST', 'INST', stdin=b'\r\n'),
        timeout=60)
    r.status('INST')          # errorlevel 0-255 that the line recorded
    r.stdout('INST')          # bytes the program wrote to standard output
    r.read('C:\\WINDOWS\\NOW_WHAT.WAV'), r.exists(...), r.files('C')
    r.describe()              # batch + DOSBox log, for assertion messages

Drives: a host folder (copied, never changed), a dict {relative path: bytes or
host path} (files made on a fresh folder), None (an empty folder), or a
Floppy(...) (a FAT image made with mtools, mounted with imgmount; a path to an
existing .img file works too). Letters A-X; Y: is the harness's own drive.

Script: batch lines (a string or a list), run by `call` from the work drive
after the current drive and directory are set from `cwd`. Helpers give the
lines: `run_line` (stdin from a file the harness writes, stdout to a capture
file, then the errorlevel recorded), `record_status(NAME)`, `stdin_file(NAME)`
and `stdout_file(NAME)` (DOS paths on Y:), with `inputs={NAME: bytes}` to
run_dos for hand-written redirections. Every `< FILE` that names a drive must
be a file the harness creates: DOSBox ignores a missing one and the program
then waits for a key that a headless run never gets.

Pass several lines as a list: `run_line(...) + '...'` is a plain string that
has lost its input bytes (the redirection check then refuses the script).
Input bytes go to the file exactly; `crlf('line', ...)` joins lines with CR LF.
Built-in commands leave the errorlevel as it was, so record a status right
after the program. `>` captures handle 1 only: standard error goes to the
screen and is lost.

Failures raise DosboxError (an AssertionError, so unittest reports a FAIL)
with the DOSBox log and the batch: a run past `timeout` seconds is killed, a
batch that did not reach its end, a missing DOS program (dos_exe).

Environment: DOS_BIN_DIR (the build's dos/ folder, for dos_exe), SOURCE_DIR
(source_dir(); payload(PROGRAM) reads the payload list, package/files.txt,
through package_list(), the module disk/package_list.py),
DOSBOX (the binary, default `dosbox`), KEEP_DOSBOX=1 keeps each run's
folder and prints where it is.

The pieces: dosbox_config (the environment, DOSBox's configuration and
command line), dosbox_disks (drive folders and floppy images), dosbox_run
(the batch, the run and its result). Tests import this module only.
"""

from dosbox_config import (DEFAULT_TIMEOUT, WORK_DRIVE, DosboxError, DosboxTimeout,
                           built, dos_bin_dir, dos_exe, package_bytes, package_list, payload, read_payload_list,
                           source_dir)
from dosbox_disks import Floppy, make_floppy_image, read_floppy_image
from dosbox_run import (DosResult, crlf, kill_after, kill_on_marker, record_status, run_dos,
                        run_line, stdin_file, stdout_file)

__all__ = ['DEFAULT_TIMEOUT', 'WORK_DRIVE', 'DosboxError', 'DosboxTimeout', 'DosResult',
           'Floppy', 'built', 'crlf', 'dos_bin_dir', 'dos_exe', 'kill_after', 'kill_on_marker',
           'make_floppy_image', 'package_bytes', 'package_list', 'payload',
           'read_floppy_image', 'read_payload_list', 'record_status', 'run_dos', 'run_line',
           'source_dir', 'stdin_file', 'stdout_file']
