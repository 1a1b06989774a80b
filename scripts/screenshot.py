#!/usr/bin/env python3
"""Makes docs/installer-screen.png: the installer's screen in a real DOSBox
window, as a person sees it after typing A:\\INSTALL and the Windows
directory at the C:\\> prompt.

It runs the window demo (install_demo.py --window --ask) on a virtual X
display (Xvfb), types the keys with xdotool, waits until EXPLODE has
written the five sounds into C:\\WIN31 and WAVINST shows its key prompt,
and takes a picture of the DOSBox window with ImageMagick's import. Every
process it starts is ended before it returns.

    screenshot.py [--build DIR] [--out PNG]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'scripts'))
sys.path.insert(0, os.path.join(ROOT, 'scripts', 'dosbox'))

import install_demo  # noqa: E402
import x_display  # noqa: E402

# What WAVINST installs, from the payload list.
SOUNDS = [name for build, name in install_demo.dosbox_config.read_payload_list(
    os.path.join(ROOT, 'package', 'files.txt')) if build == 'WAVINST']
WAIT = 120      # seconds for any one step
KEY_DELAY = 120  # milliseconds between typed keys: DOSBox reads the keyboard in its own time


def until(what, test):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.5)
    raise SystemExit('gave up waiting for %s' % what)


def type_line(env, window, text):
    subprocess.check_call(['xdotool', 'windowfocus', '--sync', window], env=env)
    subprocess.check_call(['xdotool', 'type', '--delay', str(KEY_DELAY), text], env=env)
    subprocess.check_call(['xdotool', 'key', 'Return'], env=env)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--build', default=os.path.join(ROOT, 'build'))
    p.add_argument('--out', default=os.path.join(ROOT, 'docs', 'installer-screen.png'))
    a = p.parse_args()
    image = os.path.join(a.build, 'dist', 'install.img')
    if not os.path.exists(image):
        sys.exit('no %s: build first' % image)
    scratch = install_demo.scratch_drive(ask=True)
    home = tempfile.mkdtemp(prefix='screenshot_')
    xvfb, display = x_display.start_xvfb('1024x768x24')
    if xvfb is None:
        sys.exit('Xvfb did not start')
    dosbox = None
    try:
        # HOME: a folder of this run, apart from C:.
        env = x_display.dosbox_env(display, home)
        conf = install_demo.window_conf(home)
        # A copy of the image, as the window demo uses: the build's stays as built.
        disk = os.path.join(home, 'install.img')
        shutil.copyfile(image, disk)
        dosbox = subprocess.Popen(install_demo.window_command(disk, scratch, conf, ask=True), env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = until('the DOSBox window', lambda: x_display.dosbox_window(env))
        time.sleep(2)  # the autoexec lines and the C:\> prompt
        type_line(env, window, 'A:\\INSTALL')
        # WAVINST starts, finds no C:\WINDOWS and asks.
        time.sleep(3)
        type_line(env, window, install_demo.ASK_DIR)
        windows = os.path.join(scratch, install_demo.ASK_DIR[3:])
        until('the five sounds in %s' % windows,
              lambda: all(os.path.exists(os.path.join(windows, s)) for s in SOUNDS))
        time.sleep(2)  # the last "Expanded" line and the key prompt
        os.makedirs(os.path.dirname(os.path.abspath(a.out)), exist_ok=True)
        subprocess.check_call(['import', '-window', window, a.out], env=env)
        print('wrote %s' % a.out)
    finally:
        for proc in (dosbox, xvfb):
            if proc is not None and proc.poll() is None:
                proc.kill()
                proc.wait()
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
