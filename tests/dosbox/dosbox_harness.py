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

Environment: DOS_BIN_DIR (the build's dos/ folder, for dos_exe), PACKAGE_DIR
and SOURCE_DIR (package_dir(), source_dir()), DOSBOX (the
binary, default `dosbox`), KEEP_DOSBOX=1 keeps each run's folder and prints
where it is.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

WORK_DRIVE = 'Y'
NAME_RE = re.compile(r'^[A-Z0-9_]{1,8}$')
FLOPPY_SIZES = (160, 180, 320, 360, 720, 1200, 1440)
DEFAULT_TIMEOUT = 60
# DOSBox keeps about eleven -c commands: the work drive, the call and exit
# leave room for eight other drives.
MAX_DRIVES = 8
LOG_TAIL = 4000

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


# ---------------------------------------------------------------- inputs

def crlf(*lines):
    """Lines as DOS console input: each one ended by CR LF."""
    out = b''
    for line in lines:
        out += (line.encode('latin-1') if isinstance(line, str) else line) + b'\r\n'
    return out


def dos_bin_dir():
    return _env_dir('DOS_BIN_DIR')


def _env_dir(var):
    path = os.environ.get(var)
    if not path:
        raise DosboxError('%s is not set: run the test through ctest' % var)
    return path


def package_dir():
    return _env_dir('PACKAGE_DIR')


def source_dir():
    return _env_dir('SOURCE_DIR')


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


class Floppy:
    """A floppy image to mount: files {DOS relative path: bytes or host path}
    or a host folder, formatted as SIZE KB."""

    def __init__(self, files=None, size=1440, folder=None):
        if size not in FLOPPY_SIZES:
            raise ValueError('floppy size %r not one of %r' % (size, FLOPPY_SIZES))
        self.files = files or {}
        self.size = size
        self.folder = folder


# ---------------------------------------------------------------- mtools

def _mtools(args, what):
    env = dict(os.environ, MTOOLS_SKIP_CHECK='1', MTOOLS_NO_VFAT='1')
    proc = subprocess.run(args, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=60)
    if proc.returncode != 0:
        raise DosboxError('%s failed: %s\n%s' % (what, ' '.join(args),
                                                 proc.stdout.decode('latin-1')))
    return proc.stdout


def _mtools_path(rel):
    return '::/' + rel.replace('\\', '/').strip('/').upper()


def make_floppy_image(path, files=None, size=1440, folder=None):
    """Makes a FAT image at PATH holding FILES ({relative path: bytes or host
    path}) and/or a host FOLDER's tree, names upper-cased."""
    _mtools(['mformat', '-f', str(size), '-C', '-i', path, '::'], 'mformat')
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
            _add_to_image(path, rel, content, staging)


def read_floppy_image(path):
    """Every file of the image as {DOS relative path (upper case, '\\'): bytes}."""
    listing = _mtools(['mdir', '-/', '-b', '-i', path, '::'], 'mdir') \
        if _image_has_files(path) else b''
    out = {}
    for line in listing.decode('latin-1').splitlines():
        line = line.strip()
        if not line.startswith('::/') or line.endswith('/'):
            continue
        rel = line[3:]
        data = _mtools(['mtype', '-i', path, '::/' + rel], 'mtype')
        out[rel.replace('/', '\\').upper()] = data
    return out


def _image_has_files(path):
    env = dict(os.environ, MTOOLS_SKIP_CHECK='1')
    proc = subprocess.run(['mdir', '-b', '-i', path, '::'], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return proc.returncode == 0 and proc.stdout.strip() != b''


# ---------------------------------------------------------------- results

def _read_tree(folder):
    out = {}
    for root, dirs, names in os.walk(folder):
        for n in names:
            host = os.path.join(root, n)
            rel = os.path.relpath(host, folder).replace(os.sep, '\\').upper()
            with open(host, 'rb') as f:
                out[rel] = f.read()
    return out


def _split_dos_path(path):
    m = re.match(r'^([A-Za-z]):\\?(.*)$', path)
    if not m:
        raise ValueError('%r is not a drive-qualified DOS path' % path)
    return m.group(1).upper(), m.group(2).replace('/', '\\').strip('\\').upper()


class DosResult:
    """What a run left: files per drive, captured outputs, recorded statuses."""

    def __init__(self, drives, statuses, outputs, log, batch, run_dir, seconds):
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
        return '\n--- batch ---\n%s\n--- DOSBox log (tail) ---\n%s' % (
            self.batch, self.log[-LOG_TAIL:])

    def files(self, drive):
        """{relative path, upper case with '\\': bytes} of a mounted drive."""
        if drive.upper() not in self._drives:
            raise KeyError('drive %s: was not mounted' % drive)
        return self._drives[drive.upper()]

    def exists(self, path):
        drive, rel = _split_dos_path(path)
        return rel in self.files(drive)

    def read(self, path):
        drive, rel = _split_dos_path(path)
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

def _record_bat():
    # DOSBox's batch language has no arithmetic and no FOR: `if errorlevel N`
    # is "N or more", so the last matching line of the ladder wins. CALL, SET
    # and ECHO leave the errorlevel alone, so the caller still sees it after.
    lines = ['@echo off', 'set HRC=0']
    lines += ['if errorlevel %d set HRC=%d' % (n, n) for n in range(1, 256)]
    lines += ['echo %%1 %%HRC%%>> %s:\\STATUS.TXT' % WORK_DRIVE, 'set HRC=']
    return '\r\n'.join(lines) + '\r\n'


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


def _check_redirections(lines, known):
    for line in lines:
        for m in re.finditer(r'<\s*([A-Za-z]:[^\s<>|]*)', line):
            target = m.group(1)
            drive, rel = _split_dos_path(target)
            if rel not in known.get(drive, ()):
                raise DosboxError(
                    'the script reads standard input from %s, which the harness '
                    'does not create: DOSBox would ignore the redirection and the '
                    'program would wait for a key forever. Give it in inputs= or '
                    'files_in=, or use run_line(..., stdin=bytes).' % target)


def _dos_cd_line(cwd):
    drive, rel = _split_dos_path(cwd)
    return drive, ['%s:' % drive, 'cd \\%s' % rel]


def _quote_host(path):
    if '"' in path:
        raise DosboxError('host path %r cannot be mounted' % path)
    return '"%s"' % path


def run_dos(drives=None, script='', files_in=None, inputs=None, cwd=None,
            timeout=DEFAULT_TIMEOUT, cycles='max', memsize=16):
    """Runs SCRIPT in a fresh DOSBox and returns a DosResult.

    drives   {letter: folder | {rel: bytes|path} | None | Floppy | image path}
    files_in {DOS path 'C:\\DIR\\F.TXT': bytes or host path}, added to drives
             (a drive named here only is made as an empty folder)
    inputs   {NAME: bytes} written as stdin_file(NAME)
    cwd      current drive and directory for the script ('C:\\' when C: is
             mounted, otherwise the first drive)
    """
    drives = dict((k.upper(), v) for k, v in (drives or {}).items())
    files_in = files_in or {}
    for path in files_in:
        drives.setdefault(_split_dos_path(path)[0], None)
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

    keep = os.environ.get('KEEP_DOSBOX') == '1'
    run_dir = tempfile.mkdtemp(prefix='dosbox_')
    try:
        return _run(run_dir, drives, lines, files_in, all_inputs, cwd, timeout,
                    cycles, memsize)
    finally:
        if keep:
            print('KEEP_DOSBOX: run folder kept at %s' % run_dir)
        else:
            shutil.rmtree(run_dir, ignore_errors=True)


def _run(run_dir, drives, lines, files_in, inputs, cwd, timeout, cycles, memsize):
    work = os.path.join(run_dir, 'work')
    for sub in ('IN', 'OUT'):
        os.makedirs(os.path.join(work, sub))
    for name, data in inputs.items():
        with open(os.path.join(work, 'IN', _check_name(name) + '.IN'), 'wb') as f:
            f.write(data)

    per_drive_files = {}
    for path, content in files_in.items():
        drive, rel = _split_dos_path(path)
        per_drive_files.setdefault(drive, {})[rel] = content

    mounts = []
    folders = {}
    images = {}
    for letter in sorted(drives):
        drive = drives[letter]
        extra = per_drive_files.get(letter, {})
        if isinstance(drive, Floppy) or (isinstance(drive, str) and os.path.isfile(drive)):
            img = os.path.join(run_dir, 'drive_%s.img' % letter.lower())
            if isinstance(drive, Floppy):
                make_floppy_image(img, dict(drive.files, **extra), drive.size, drive.folder)
            else:
                shutil.copyfile(drive, img)
                if extra:
                    for rel, content in extra.items():
                        _add_to_image(img, rel, content, run_dir)
            images[letter] = img
            mounts.append('imgmount %s %s -t floppy' % (letter.lower(), _quote_host(img)))
        else:
            folder = os.path.join(run_dir, 'drive_%s' % letter.lower())
            _make_drive_folder(drive, folder)
            _place_files(folder, extra)
            folders[letter] = folder
            mounts.append('mount %s %s' % (letter.lower(), _quote_host(folder)))

    known = {WORK_DRIVE: set('IN\\%s.IN' % n for n in inputs)}
    for letter, folder in folders.items():
        known[letter] = set(_read_tree(folder))
    for letter, img in images.items():
        known[letter] = set(read_floppy_image(img))
    _check_redirections(lines, known)

    _, cd_lines = _dos_cd_line(cwd)
    done_file = '%s:\\DONE.TXT' % WORK_DRIVE
    batch = '\r\n'.join(['@echo off'] + cd_lines + lines + ['echo done> ' + done_file,
                                                            '%s:' % WORK_DRIVE]) + '\r\n'
    with open(os.path.join(work, 'RUN.BAT'), 'w', newline='') as f:
        f.write(batch)
    with open(os.path.join(work, 'RECORD.BAT'), 'w', newline='') as f:
        f.write(_record_bat())
    conf = os.path.join(run_dir, 'dosbox.conf')
    with open(conf, 'w') as f:
        f.write(CONF_TEMPLATE.format(cycles=cycles, memsize=memsize))

    args = _death_signal_prefix() + [os.environ.get('DOSBOX', 'dosbox'), '-conf', conf,
            '-c', 'mount %s %s' % (WORK_DRIVE.lower(), _quote_host(work))]
    for m in mounts:
        args += ['-c', m]
    args += ['-c', 'call %s:\\RUN.BAT' % WORK_DRIVE, '-c', 'exit']
    env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy',
               HOME=run_dir)
    log_path = os.path.join(run_dir, 'dosbox.log')
    start = time.monotonic()
    with open(log_path, 'wb') as log_file:
        proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log_file,
                                stderr=subprocess.STDOUT, env=env, cwd=run_dir)
        timed_out = False
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
        finally:
            # Also on Ctrl-C or any other error here, so that no DOSBox outlives
            # the test. DOSBox starts no processes of its own.
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    seconds = time.monotonic() - start
    with open(log_path, 'rb') as f:
        log = f.read().decode('latin-1')
    explain = '\n--- batch ---\n%s\n--- DOSBox log (tail) ---\n%s' % (
        batch, log[-LOG_TAIL:])
    if timed_out:
        raise DosboxTimeout('DOSBox did not finish within %s s and was killed: '
                            'a program waiting for a key, or a batch that never '
                            'returns%s' % (timeout, explain))

    work_files = _read_tree(work)
    if 'DONE.TXT' not in work_files:
        raise DosboxError('DOSBox exited (status %s) before the end of the batch%s'
                          % (proc.returncode, explain))
    statuses = {}
    for line in work_files.get('STATUS.TXT', b'').decode('latin-1').splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[1].isdigit():
            statuses[parts[0].upper()] = int(parts[1])
    outputs = dict((rel[4:-4], data) for rel, data in work_files.items()
                   if rel.startswith('OUT\\') and rel.endswith('.OUT'))
    result_drives = {}
    for letter, folder in folders.items():
        result_drives[letter] = _read_tree(folder)
    for letter, img in images.items():
        result_drives[letter] = read_floppy_image(img)
    return DosResult(result_drives, statuses, outputs, log, batch, run_dir, seconds)


def _death_signal_prefix():
    # When the test itself is killed (CTest's TIMEOUT, a signal), DOSBox must
    # go with it instead of spinning on a `pause` for ever. util-linux's
    # setpriv sets the parent-death signal and then runs DOSBox.
    setpriv = shutil.which('setpriv')
    return [setpriv, '--pdeathsig', 'KILL'] if setpriv else []


def _add_to_image(img, rel, content, run_dir):
    parts = rel.replace('\\', '/').strip('/').split('/')
    for i in range(1, len(parts)):
        sub = '::/' + '/'.join(parts[:i]).upper()
        env = dict(os.environ, MTOOLS_SKIP_CHECK='1')
        subprocess.run(['mmd', '-D', 's', '-i', img, sub], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if isinstance(content, (bytes, bytearray)):
        host = os.path.join(run_dir, 'add.tmp')
        with open(host, 'wb') as f:
            f.write(content)
    else:
        host = str(content)
    _mtools(['mcopy', '-o', '-i', img, host, _mtools_path(rel)], 'mcopy')
