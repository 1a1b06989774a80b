"""One DOSBox run: the scenario's batch lines and input files on the work
drive, DOSBox started with a time limit, and what it left (statuses,
captured outputs, the drives) as a DosResult."""

import os
import re
import shutil
import subprocess
import tempfile
import time

from dosbox_config import (DEFAULT_TIMEOUT, MAX_DRIVES, WORK_DRIVE, DosboxError,
                           DosboxTimeout, dosbox_command, dosbox_env, keep_run_folders,
                           write_conf)
from dosbox_disks import Drives, read_tree, split_dos_path

NAME_RE = re.compile(r'^[A-Z0-9_]{1,8}$')
LOG_TAIL = 4000
KILL_POLL = 0.02  # seconds between two looks of kill_when
RUN_BAT = 'RUN.BAT'


# ---------------------------------------------------------------- script lines

def crlf(*lines):
    """Lines as DOS console input: each one ended by CR LF."""
    out = b''
    for line in lines:
        out += (line.encode('latin-1') if isinstance(line, str) else line) + b'\r\n'
    return out


def _check_name(name):
    if not NAME_RE.match(name):
        raise ValueError('result name %r must be 1-8 characters A-Z 0-9 _' % name)
    return name


def stdin_file(name):
    return '%s:\\IN\\%s.IN' % (WORK_DRIVE, _check_name(name))


def stdout_file(name):
    return '%s:\\OUT\\%s.OUT' % (WORK_DRIVE, _check_name(name))


def record_status(name):
    """Batch line that records the current errorlevel under NAME."""
    return 'call %s:\\RECORD.BAT %s' % (WORK_DRIVE, _check_name(name))


class _Line(str):
    """A batch line that also carries the input bytes its redirection needs."""
    inputs = None


def run_line(command, name, stdin=b''):
    """Lines that run COMMAND with standard input from bytes STDIN (written
    exactly; the default empty file reads as end of file at once), standard
    output captured as stdout(NAME) and the errorlevel as status(NAME).
    stdin=None leaves standard input on the keyboard (a headless run then
    hangs if the program reads it)."""
    _check_name(name)
    text = command
    if stdin is not None:
        text += ' < ' + stdin_file(name)
    text += ' > ' + stdout_file(name) + '\r\n' + record_status(name)
    line = _Line(text)
    line.inputs = {name: stdin} if stdin is not None else {}
    return line


def _normalise_script(script):
    if isinstance(script, str):
        script = [script]
    inputs = {}
    lines = []
    for item in script:
        if getattr(item, 'inputs', None):
            inputs.update(item.inputs)
        lines.extend(str(item).replace('\r\n', '\n').split('\n'))
    return lines, inputs


def _check_redirections(lines, known):
    for line in lines:
        for m in re.finditer(r'<\s*([A-Za-z]:[^\s<>|]*)', line):
            target = m.group(1)
            drive, rel = split_dos_path(target)
            if rel not in known.get(drive, ()):
                raise DosboxError(
                    'the script reads standard input from %s, which the harness '
                    'does not create: DOSBox would ignore the redirection and the '
                    'program would wait for a key forever. Give it in inputs= or '
                    'files_in=, or use run_line(..., stdin=bytes).' % target)


# ---------------------------------------------------------------- the work drive

def _record_bat():
    # DOSBox's batch language has no arithmetic and no FOR: `if errorlevel N`
    # is "N or more", so the last matching line of the ladder wins. CALL, SET
    # and ECHO leave the errorlevel alone, so the caller still sees it after.
    lines = ['@echo off', 'set HRC=0']
    lines += ['if errorlevel %d set HRC=%d' % (n, n) for n in range(1, 256)]
    lines += ['echo %%1 %%HRC%%>> %s:\\STATUS.TXT' % WORK_DRIVE, 'set HRC=']
    return '\r\n'.join(lines) + '\r\n'


def _run_bat(cwd, lines):
    # The last line that runs writes DONE.TXT: a batch that stopped early
    # (DOSBox gone, a child that never returned) leaves none.
    drive, rel = split_dos_path(cwd)
    done_file = '%s:\\DONE.TXT' % WORK_DRIVE
    return '\r\n'.join(['@echo off', '%s:' % drive, 'cd \\%s' % rel] + lines
                       + ['echo done> ' + done_file, '%s:' % WORK_DRIVE]) + '\r\n'


def _make_work_drive(work, inputs, batch):
    for sub in ('IN', 'OUT'):
        os.makedirs(os.path.join(work, sub))
    for name, data in inputs.items():
        with open(os.path.join(work, 'IN', _check_name(name) + '.IN'), 'wb') as f:
            f.write(data)
    with open(os.path.join(work, RUN_BAT), 'w', newline='') as f:
        f.write(batch)
    with open(os.path.join(work, 'RECORD.BAT'), 'w', newline='') as f:
        f.write(_record_bat())


def _read_work_drive(work, finished=True):
    """(statuses, outputs) the batch left, or None if it did not reach its end
    (FINISHED False: what it left so far)."""
    work_files = read_tree(work)
    if finished and 'DONE.TXT' not in work_files:
        return None
    statuses = {}
    for line in work_files.get('STATUS.TXT', b'').decode('latin-1').splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[1].isdigit():
            statuses[parts[0].upper()] = int(parts[1])
    outputs = dict((rel[4:-4], data) for rel, data in work_files.items()
                   if rel.startswith('OUT\\') and rel.endswith('.OUT'))
    return statuses, outputs


# ---------------------------------------------------------------- results

def _explain(batch, log):
    return '\n--- batch ---\n%s\n--- DOSBox log (tail) ---\n%s' % (batch, log[-LOG_TAIL:])


class DosResult:
    """What a run left: files per drive, captured outputs, recorded statuses."""

    def __init__(self, drives, statuses, outputs, log, batch, run_dir, seconds):
        self.killed = False
        self.images = {}
        self._drives = drives
        self.statuses = statuses
        self.outputs = outputs
        self.log = log
        self.batch = batch
        self.run_dir = run_dir
        self.seconds = seconds

    def describe(self):
        """The batch and the end of the DOSBox log, for a failure message:
        self.assertEqual(r.status('X'), 0, r.describe())."""
        return _explain(self.batch, self.log)

    def files(self, drive):
        """{relative path, upper case with '\\': bytes} of a mounted drive."""
        if drive.upper() not in self._drives:
            raise KeyError('drive %s: was not mounted' % drive)
        return self._drives[drive.upper()]

    def exists(self, path):
        drive, rel = split_dos_path(path)
        return rel in self.files(drive)

    def read(self, path):
        drive, rel = split_dos_path(path)
        files = self.files(drive)
        if rel not in files:
            raise DosboxError('%s was not found after the run; drive %s: holds %s%s'
                              % (path, drive, sorted(files), self.describe()))
        return files[rel]

    def status(self, name):
        """Errorlevel recorded under NAME (the last one if recorded twice)."""
        if name not in self.statuses:
            raise DosboxError('no status recorded as %s (recorded: %s)%s'
                              % (name, self.statuses, self.describe()))
        return self.statuses[name]

    def stdout(self, name):
        if name not in self.outputs:
            raise DosboxError('no output captured as %s (captured: %s)%s'
                              % (name, sorted(self.outputs), self.describe()))
        return self.outputs[name]


# ---------------------------------------------------------------- the run

def run_dos(drives=None, script='', files_in=None, inputs=None, cwd=None,
            timeout=DEFAULT_TIMEOUT, cycles='max', memsize=16, kill_when=None):
    """Runs SCRIPT in a fresh DOSBox and returns a DosResult.

    drives   {letter: folder | {rel: bytes|path} | None | Floppy | image path}
    files_in {DOS path 'C:\\DIR\\F.TXT': bytes or host path}, added to drives
             (a drive named here only is made as an empty folder)
    inputs   {NAME: bytes} written as stdin_file(NAME)
    cwd      current drive and directory for the script ('C:\\' when C: is
             mounted, otherwise the first drive)
    kill_when  a callable asked every 20 ms with the host folder of the
             work drive while DOSBox runs; when it says True, DOSBox is
             killed there and then, as by a power cut. The result then has
             killed True, and a batch that did not reach its end is no
             error. Every result has images {letter: bytes of each floppy
             image as the run left it}. kill_after()
             and kill_on_marker() make such callables.
    """
    drives = dict((k.upper(), v) for k, v in (drives or {}).items())
    files_in = files_in or {}
    for path in files_in:
        drives.setdefault(split_dos_path(path)[0], None)
    for letter in drives:
        if not re.match('^[A-X]$', letter):
            raise ValueError('drive letter %r: use A-X (%s: is the harness\'s)'
                             % (letter, WORK_DRIVE))
    if len(drives) > MAX_DRIVES:
        raise ValueError('at most %d drives fit DOSBox\'s -c list' % MAX_DRIVES)
    if cwd is None:
        cwd = 'C:\\' if 'C' in drives else ('%s:\\' % sorted(drives)[0] if drives
                                             else '%s:\\' % WORK_DRIVE)
    lines, line_inputs = _normalise_script(script)
    all_inputs = dict(line_inputs)
    all_inputs.update(inputs or {})

    run_dir = tempfile.mkdtemp(prefix='dosbox_')
    try:
        return _run(run_dir, drives, lines, files_in, all_inputs, cwd, timeout,
                    cycles, memsize, kill_when)
    finally:
        if keep_run_folders():
            print('KEEP_DOSBOX: run folder kept at %s' % run_dir)
        else:
            shutil.rmtree(run_dir, ignore_errors=True)


def _run(run_dir, drives, lines, files_in, inputs, cwd, timeout, cycles, memsize, kill_when):
    mounted = Drives(run_dir, drives, files_in)
    known = dict((letter, set(files)) for letter, files in mounted.contents().items())
    known[WORK_DRIVE] = set('IN\\%s.IN' % n for n in inputs)
    _check_redirections(lines, known)

    work = os.path.join(run_dir, 'work')
    batch = _run_bat(cwd, lines)
    _make_work_drive(work, inputs, batch)
    conf = os.path.join(run_dir, 'dosbox.conf')
    write_conf(conf, cycles, memsize)

    start = time.monotonic()
    returncode, timed_out, log, killed = _start_and_wait(
        dosbox_command(conf, work, mounted.mounts, RUN_BAT), run_dir, timeout,
        kill_when and (lambda: kill_when(work)))
    seconds = time.monotonic() - start
    if killed:
        ended = _read_work_drive(work, finished=False)
        result = DosResult(mounted.contents(), ended[0], ended[1], log, batch, run_dir, seconds)
        result.killed = True
        result.images = _images(mounted)
        return result
    if timed_out:
        raise DosboxTimeout('DOSBox did not finish within %s s and was killed: '
                            'a program waiting for a key, or a batch that never '
                            'returns%s' % (timeout, _explain(batch, log)))
    ended = _read_work_drive(work)
    if ended is None:
        raise DosboxError('DOSBox exited (status %s) before the end of the batch%s'
                          % (returncode, _explain(batch, log)))
    statuses, outputs = ended
    result = DosResult(mounted.contents(), statuses, outputs, log, batch, run_dir, seconds)
    result.images = _images(mounted)
    return result


def _images(mounted):
    images = {}
    for letter, img in mounted.images.items():
        with open(img, 'rb') as f:
            images[letter] = f.read()
    return images


def _start_and_wait(args, run_dir, timeout, kill_now=None):
    """Runs DOSBox to its end, for TIMEOUT seconds or until KILL_NOW() says
    True: (exit status, timed out, its log as text, killed by KILL_NOW)."""
    log_path = os.path.join(run_dir, 'dosbox.log')
    with open(log_path, 'wb') as log_file:
        proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log_file,
                                stderr=subprocess.STDOUT, env=dosbox_env(run_dir),
                                cwd=run_dir)
        timed_out = killed = False
        try:
            if kill_now is None:
                proc.wait(timeout=timeout)
            else:
                deadline = time.monotonic() + timeout
                while proc.poll() is None and not killed:
                    if time.monotonic() > deadline:
                        raise subprocess.TimeoutExpired(args, timeout)
                    time.sleep(KILL_POLL)
                    killed = proc.poll() is None and kill_now()
                    if killed:
                        proc.kill()
        except subprocess.TimeoutExpired:
            timed_out = True
        finally:
            # Also on Ctrl-C or any other error here, so that no DOSBox outlives
            # the test. DOSBox starts no processes of its own.
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    with open(log_path, 'rb') as f:
        return proc.returncode, timed_out, f.read().decode('latin-1'), killed


def kill_after(seconds):
    """kill_when for run_dos: SECONDS after DOSBox started."""
    start = []

    def due(work):
        if not start:
            start.append(time.monotonic())
        return time.monotonic() - start[0] >= seconds
    return due


def kill_on_marker(name):
    """kill_when for run_dos: as soon as the file NAME appears on the work
    drive, the sign CUTAT makes when it hangs the machine."""
    return lambda work: os.path.exists(os.path.join(work, name))
