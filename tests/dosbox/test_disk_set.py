"""A set of three 360 KB disks made by scripts/make-disk.sh --set, installed
in DOSBox with the disks swapped while INSTALL waits for its key. DOSBox
0.74 takes several images on one drive only for BOOT, so A: is a host
folder and the test puts the next disk's files into it; INSTALL and the
installers wait for keys, which only a keyboard gives while a program
runs, so DOSBox runs in a window on a virtual X display (Xvfb) and the test
presses them (xdotool). It swaps once the file of the disk in the drive has
landed in C:\\WINDOWS, inserts a wrong disk once, and checks that every
file lands byte for byte and that INSTALL said what it saw. Every process
it starts is ended, and each wait has a time limit."""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import dosbox_harness as h
import dosbox_config
import x_display
from install_check import ENDED

WAIT = 90  # seconds for any one step
WINDOW_WAIT = 45  # seconds for DOSBox's window, which comes within one or two
FILES = [('DATA', 'ONE.BIN'), ('DATA', 'TWO.BIN'), ('MORE', 'THREE.BIN')]
ASK = 'Insert disk %d of 3 in drive A: and press a key (Esc ends INSTALL). \r\n'


def until(what, test, limit=WAIT):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if test():
            return
        time.sleep(0.2)
    raise AssertionError('gave up waiting for %s' % what)


class ThreeDisks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='disk_set_')
        folder = os.path.join(cls.tmp, 'pkg')
        os.makedirs(folder)
        # Noise, which packs as itself: one file fills a 360 KB disk.
        cls.data = {}
        for n, (_, name) in enumerate(FILES):
            cls.data[name] = random.Random(n).randbytes(200000)
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(cls.data[name])
        with open(os.path.join(folder, 'files.txt'), 'w') as f:
            f.write(''.join('%s %s\n' % row for row in FILES))
        cls.out = os.path.join(cls.tmp, 'out')
        made = subprocess.run([os.path.join(h.source_dir(), 'scripts', 'make-disk.sh'), '--disk', '360', '--set',
                               folder, cls.out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        if made.returncode != 0:
            raise AssertionError(made.stdout.decode('latin-1'))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_the_set_splits_one_file_a_disk(self):
        for n, (program, name) in enumerate(FILES, 1):
            with self.subTest(disk=n):
                files = sorted(os.listdir(os.path.join(self.out, 'disk%d' % n)))
                want = ['DISK.ID', 'EXPLODE.EXE', program + '.EXE', name.split('.')[0] + '.CMP']
                if n == 1:
                    want += ['INSTALL.BAT', 'INSTALL.EXE', 'README.TXT', 'WINPROBE.EXE']
                self.assertEqual(files, sorted(want))
                self.assertEqual(sorted(h.read_floppy_image(os.path.join(self.out, 'disk%d.img' % n))),
                                 sorted(want))

    def test_installed_with_the_disks_swapped_and_a_wrong_one_once(self):
        scratch = os.path.join(self.tmp, 'c')
        windows = os.path.join(scratch, 'WINDOWS')
        os.makedirs(windows)
        home = os.path.join(self.tmp, 'home')
        os.makedirs(home)
        conf = os.path.join(home, 'dosbox.conf')
        dosbox_config.write_conf(conf, 'max', 16)
        drive = os.path.join(self.tmp, 'a')

        def insert(disk):
            # The drive's files as the disk's folder holds them.
            if os.path.isdir(drive):
                shutil.rmtree(drive)
            shutil.copytree(os.path.join(self.out, 'disk%d' % disk), drive)
        insert(1)
        lines = ['mount c %s' % dosbox_config.quote_host(scratch),
                 'mount a %s' % dosbox_config.quote_host(drive),
                 'c:', 'A:\\INSTALL > C:\\LOG.TXT', 'exit']
        args = [os.environ.get('DOSBOX', 'dosbox'), '-conf', conf]
        for line in lines:
            args += ['-c', line]
        log_path = os.path.join(self.tmp, 'dosbox.log')
        xvfb = dosbox = None
        try:
            window = [None]
            # DOSBox's window on a display of its own. Under the whole suite's
            # load a DOSBox was once seen showing no window in 90 s, its
            # output unseen: when DOSBox or the display ends, or no window
            # comes, both are started once more, with C: as it was, and what
            # DOSBox said is kept for the failure. Once the window is there
            # no step is tried again.
            for attempt in range(2):
                xvfb, display = x_display.start_xvfb('800x600x24')
                if xvfb is None:
                    raise AssertionError('Xvfb did not start')
                env = x_display.dosbox_env(display, home)
                with open(log_path, 'wb') as log_file:
                    dosbox = subprocess.Popen(args, env=env, stdout=log_file, stderr=subprocess.STDOUT)

                def found():
                    window[0] = x_display.dosbox_window(env, timeout=WAIT)
                    return window[0] is not None
                deadline = time.monotonic() + WINDOW_WAIT
                while not found() and dosbox.poll() is None and xvfb.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.2)
                if window[0] is not None:
                    break
                why = ('DOSBox ended with status %s' % dosbox.returncode if dosbox.poll() is not None else
                       'Xvfb ended' if xvfb.poll() is not None else 'no DOSBox window in %d s' % WINDOW_WAIT)
                for proc in (dosbox, xvfb):
                    if proc.poll() is None:
                        proc.kill()
                    proc.wait()
                with open(log_path, 'rb') as f:
                    said = f.read().decode('latin-1')
                if attempt == 1:
                    raise AssertionError('%s, twice; DOSBox said:\n%s' % (why, said))
                print('dosbox_disk_set: %s; started once more' % why, file=sys.stderr)
                shutil.rmtree(scratch)
                os.makedirs(windows)
                insert(1)

            def key(*names):
                # DOSBox may make its window again (a new size): find it each time.
                until('the DOSBox window', found)
                subprocess.run(['xdotool', 'windowfocus', '--sync', window[0]], env=env, check=True)
                for name in names:
                    subprocess.run(['xdotool', 'key', name], env=env, check=True)
                    time.sleep(0.3)

            def landed(name):
                return lambda: os.path.exists(os.path.join(windows, name))
            # Disk 1's file in place: the next disk in, then DATA's key and
            # INSTALL's.
            until('ONE.BIN', landed('ONE.BIN'))
            time.sleep(1)  # EXPLODE's last steps and DATA's key prompt
            insert(2)
            key('Return', 'Return')
            until('TWO.BIN', landed('TWO.BIN'))
            time.sleep(1)
            # Disk 1 again, the wrong one for disk 3.
            insert(1)
            key('Return', 'Return')
            time.sleep(3)  # INSTALL reads the mark and asks again
            insert(3)
            key('Return')
            until('THREE.BIN', landed('THREE.BIN'))
            key('Return')
            until('DOSBox to end', lambda: dosbox.poll() is not None)
        finally:
            for proc in (dosbox, xvfb):
                if proc is not None and proc.poll() is None:
                    proc.kill()
                    proc.wait()
        for _, name in FILES:
            with open(os.path.join(windows, name), 'rb') as f:
                self.assertEqual(f.read(), self.data[name], name)
        with open(os.path.join(scratch, 'LOG.TXT'), 'rb') as f:
            log = f.read().decode('latin-1')
        self.assertEqual(log.count(ASK % 2), 1, log)
        self.assertEqual(log.count(ASK % 3), 2, log)
        self.assertEqual(log.count('That is disk 1 of the set.'), 1, log)
        self.assertTrue(log.endswith(ENDED.decode()), log)


if __name__ == '__main__':
    unittest.main()
