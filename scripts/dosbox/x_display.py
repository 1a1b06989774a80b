"""DOSBox in a window on a virtual X display of its own: Xvfb started so
that it picks a free display number, the environment DOSBox runs in
there, and its window found by its title with xdotool. The window's
picture (scripts/screenshot.py) and the tests that press keys in DOSBox
share them."""

import os
import subprocess


def start_xvfb(screen):
    """Xvfb on a free display with a screen of SCREEN (WIDTHxHEIGHTxDEPTH):
    the process and the display's name, or None and None when it did not
    start. Xvfb writes the number it took once it accepts clients."""
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', screen, '-nolisten', 'tcp'],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        proc.kill()
        proc.wait()
        return None, None
    return proc, ':' + number


def dosbox_env(display, home):
    """The environment for DOSBox on DISPLAY: no sound device, and its own
    files (DOSBox writes a configuration under HOME) kept under HOME."""
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER='dummy', HOME=home)
    env.pop('SDL_VIDEODRIVER', None)  # the X display, whatever the caller's SDL used
    return env


def dosbox_window(env, timeout=30):
    """The id of DOSBox's window on ENV's display, or None while it has none."""
    out = subprocess.run(['xdotool', 'search', '--name', 'DOSBox'], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, timeout=timeout).stdout.split()
    return out[0] if out else None
