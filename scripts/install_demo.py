#!/usr/bin/env python3
"""Installs from the built floppy image in DOSBox and checks the result.

Headless (default): A: is build/dist/install.img, C: a scratch drive with
C:\\WINDOWS. It runs A:\\INSTALL.BAT from C:\\ with the key presses coming
from redirected input, prints what it wrote on the console, and compares the
installed files byte for byte with package/.
--window: opens DOSBox in a window with the same drives for a person to type
A:\\INSTALL themselves; the scratch C: is left for inspection.
"""

import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'dosbox'))


def window(image):
    scratch = tempfile.mkdtemp(prefix='install_demo_')
    os.makedirs(os.path.join(scratch, 'WINDOWS'))
    print('C: is %s' % scratch)
    subprocess.call(['dosbox', '-c', 'mount c "%s"' % scratch, '-c', 'imgmount a "%s" -t floppy' % image,
                     '-c', 'a:', '-c', 'echo Type INSTALL and press Enter.'])
    return 0


def headless(image):
    import dosbox_harness as h
    # The user at C:\ types A:\INSTALL; each installer's key comes from the
    # redirected input that the batch's interpreter passes on to them.
    script = [h.run_line('Z:\\COMMAND.COM /C A:\\INSTALL', 'INSTALL', stdin=b'\r\r')]
    r = h.run_dos(drives={'A': image, 'C': {'WINDOWS\\WIN.INI': b'[windows]\r\n'}}, cwd='C:\\',
                  script=script, timeout=600)
    print('--- C:\\> A:\\INSTALL (Enter pressed at each "Press any key"), console output:')
    print(r.stdout('INSTALL').decode('ascii', 'replace').replace('\r\n', '\n'))
    print('---')
    bad = 0
    for f in h.payload():
        with open(os.path.join(ROOT, 'package', f), 'rb') as expected:
            want = expected.read()
        path = 'C:\\WINDOWS\\' + f
        got = r.read(path) if r.exists(path) else None
        ok = got == want
        bad += not ok
        print('%-26s %7s bytes  %s' % (path, len(got) if got is not None else '-', 'identical' if ok else 'DIFFERS'))
    print('installation %s' % ('checked: all files identical to package/' if bad == 0 else 'FAILED'))
    return 1 if bad else 0


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument('--build', default=os.path.join(ROOT, 'build'))
    p.add_argument('--window', action='store_true', help='open DOSBox in a window to try it by hand')
    a = p.parse_args()
    image = os.path.join(a.build, 'dist', 'install.img')
    if not os.path.exists(image):
        sys.exit('no %s: build first' % image)
    os.environ.setdefault('DOS_BIN_DIR', os.path.join(a.build, 'dos'))
    os.environ.setdefault('SOURCE_DIR', ROOT)
    return window(image) if a.window else headless(image)


if __name__ == '__main__':
    sys.exit(main())
