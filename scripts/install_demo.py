#!/usr/bin/env python3
"""Installs from the built floppy image in DOSBox and checks the result.

Both modes start as a person would: drive A: holds build/dist/install.img,
C: is a scratch drive, and the prompt is C:\\>, from where A:\\INSTALL runs.

Headless (default): C: has C:\\WINDOWS. It runs A:\\INSTALL with the key
presses coming from redirected input, prints what the installers wrote on
the console, and compares the installed files byte for byte with package/.
The last line says "installation checked: all files identical to package/"
on success (exit status 0), "installation FAILED" otherwise (status 1).

--ask: C: has no C:\\WINDOWS but an empty C:\\WIN31, so the installers ask
for the Windows directory; headless, the answer C:\\WIN31 comes from the
redirected input.

--package FOLDER: a publisher's folder instead of package/: its disk is made
with scripts/make-disk.sh, installed the same way and checked against the
folder's files.

--window: opens DOSBox in a window at the C:\\> prompt for a person to type
A:\\INSTALL (and, with --ask, the answer) themselves, at a fixed speed of
WINDOW_CYCLES cycles per millisecond; EXIT leaves DOSBox. A: is a copy of
the image, so that whatever is typed (an answer of A:\\, say) leaves the
build's own image as built. The scratch C: is left for inspection and its
place is printed. Without an X display it says so and ends with status 1.

The headless run feeds the keys as COMMAND /C A:\\INSTALL < keys: a real
MS-DOS ignores a redirection on a batch file itself (INSTALL < keys would
leave the installers reading the keyboard).
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'scripts', 'dosbox'))

import dosbox_config  # noqa: E402  (after the path is set)

# A fixed speed, the same on every machine, at which no file sits long
# enough to look hung (the README gives the times measured at this rate and
# at DOSBox's default).
WINDOW_CYCLES = 50000
ASK_DIR = 'C:\\WIN31'


def target(ask):
    return ASK_DIR if ask else 'C:\\WINDOWS'


def scratch_drive(ask):
    """A fresh host folder for C: and its Windows directory, the one the
    installers find (C:\\WINDOWS) or the one the user names (--ask)."""
    scratch = tempfile.mkdtemp(prefix='install_demo_')
    windows = os.path.join(scratch, target(ask)[3:])
    os.makedirs(windows)
    if not ask:
        with open(os.path.join(windows, 'WIN.INI'), 'wb') as f:
            f.write(b'[windows]\r\n')
    return scratch


def window_command(image, scratch, conf, ask):
    """DOSBox's command line for the window: drives, C:\\> and what to type."""
    lines = ['mount c %s' % dosbox_config.quote_host(scratch),
             'imgmount a %s -t floppy' % dosbox_config.quote_host(image), 'c:', 'cls',
             '@echo The install disk is in drive A:. Type A:\\INSTALL and press Enter.']
    if ask:
        lines.append('@echo C: has no C:\\WINDOWS: when asked, type %s and press Enter.' % ASK_DIR)
    # '@' keeps DOSBox from showing the command itself.
    lines.append('@echo To leave DOSBox, type EXIT and press Enter.')
    args = [os.environ.get('DOSBOX', 'dosbox'), '-conf', conf]
    for line in lines:
        args += ['-c', line]
    return args


def window_conf(folder):
    conf = os.path.join(folder, 'dosbox.conf')
    dosbox_config.write_conf(conf, 'fixed %d' % WINDOW_CYCLES, 16)
    return conf


def x_display_problem():
    """Why no X display can be opened, or None. DOSBox itself does not say:
    without one it falls back to the text terminal and ends with status 0."""
    display = os.environ.get('DISPLAY', '')
    if not display:
        return 'DISPLAY is not set'
    host, _, rest = display.rpartition(':')
    number = rest.split('.')[0]
    if not number.isdigit():
        return 'DISPLAY=%s is not a display name' % display
    try:
        if host in ('', 'unix'):
            with socket.socket(socket.AF_UNIX) as s:
                s.settimeout(5)
                s.connect('/tmp/.X11-unix/X%s' % number)
        else:
            socket.create_connection((host, 6000 + int(number)), timeout=5).close()
    except OSError as e:
        return 'the X display %s cannot be opened (%s)' % (display, e.strerror or e)
    return None


def no_display_message(problem):
    return ('--window needs an X display, and %s. Run it from a desktop session, or without'
            ' --window for the headless installation.' % problem)


def window(image, ask):
    problem = x_display_problem()
    if problem:
        print(no_display_message(problem), file=sys.stderr)
        return 1
    scratch = scratch_drive(ask)
    print('C: is %s; DOSBox runs at a fixed %d cycles per millisecond.' % (scratch, WINDOW_CYCLES))
    print('At C:\\> type A:\\INSTALL%s; type EXIT to leave DOSBox.'
          % (' and, when asked, %s' % ASK_DIR if ask else ''))
    # The configuration and the copy of the image live apart from C:, which
    # holds only what DOS wrote.
    conf_dir = tempfile.mkdtemp(prefix='install_demo_conf_')
    try:
        disk = os.path.join(conf_dir, 'install.img')
        shutil.copyfile(image, disk)
        subprocess.call(window_command(disk, scratch, window_conf(conf_dir), ask))
    finally:
        shutil.rmtree(conf_dir, ignore_errors=True)
    print('The files are in %s' % os.path.join(scratch, target(ask)[3:]))
    return 0


def headless(image, ask, folder):
    import dosbox_harness as h
    reader = h.package_list()
    rows = reader.parse(folder)
    # The user at C:\ types A:\INSTALL; each installer's answer and key come
    # from the redirected input that the batch's interpreter passes on.
    answer = (ASK_DIR + '\r\n').encode() if ask else b''
    keys = (answer + b'\r') * len(reader.programs(rows))
    script = [h.run_line('Z:\\COMMAND.COM /C A:\\INSTALL', 'INSTALL', stdin=keys)]
    scratch = scratch_drive(ask)
    try:
        r = h.run_dos(drives={'A': image, 'C': scratch}, cwd='C:\\', script=script, timeout=600)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    typed = ('%s and Enter, then Enter' % ASK_DIR) if ask else 'Enter'
    print('--- C:\\> A:\\INSTALL (typed for each installer: %s), console output:' % typed)
    print(r.stdout('INSTALL').decode('ascii', 'replace').replace('\r\n', '\n'))
    print('---')
    bad = 0
    for f in reader.names(rows):
        with open(os.path.join(folder, f), 'rb') as expected:
            want = expected.read()
        path = '%s\\%s' % (target(ask), f)
        got = r.read(path) if r.exists(path) else None
        ok = got == want
        bad += not ok
        print('%-26s %7s bytes  %s' % (path, len(got) if got is not None else '-', 'identical' if ok else 'DIFFERS'))
    same = 'package/' if os.path.abspath(folder) == os.path.join(ROOT, 'package') else folder.rstrip('/') + '/'
    print('installation %s' % ('checked: all files identical to ' + same if bad == 0 else 'FAILED'))
    return 1 if bad else 0


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--build', default=os.path.join(ROOT, 'build'))
    p.add_argument('--window', action='store_true', help='open DOSBox in a window to try it by hand')
    p.add_argument('--ask', action='store_true',
                   help='no C:\\WINDOWS, so that the installers ask for the directory (%s is there)' % ASK_DIR)
    p.add_argument('--package', metavar='FOLDER', help="a publisher's folder: its disk from scripts/make-disk.sh")
    p.add_argument('--display-check', action='store_true',
                   help='only check that --window could open its window: status 0, or 1 and why not'
                        ' (demo.sh does so before it builds)')
    a = p.parse_args()
    if a.display_check:
        problem = x_display_problem()
        if problem:
            print('demo.sh: ' + no_display_message(problem), file=sys.stderr)
        return 1 if problem else 0
    os.environ.setdefault('DOS_BIN_DIR', os.path.join(a.build, 'dos'))
    os.environ.setdefault('SOURCE_DIR', ROOT)
    if a.package is None:
        return run(os.path.join(a.build, 'dist', 'install.img'), a, os.path.join(ROOT, 'package'))
    made = tempfile.mkdtemp(prefix='install_demo_disk_')
    try:
        if subprocess.call([os.path.join(ROOT, 'scripts', 'make-disk.sh'), '--', a.package, made]) != 0:
            return 1
        return run(os.path.join(made, 'install.img'), a, a.package)
    finally:
        shutil.rmtree(made, ignore_errors=True)


def run(image, a, folder):
    if not os.path.exists(image):
        sys.exit('no %s: build first' % image)
    return window(image, a.ask) if a.window else headless(image, a.ask, folder)


if __name__ == '__main__':
    sys.exit(main())
