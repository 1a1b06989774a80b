#!/usr/bin/python3
"""The size goal of a file's .CMP: the smallest of what the fast peers
(disk/peers.py: gzip -9, zstd --ultra -22 and, for a sound, flac -8 -e
-p) make of it, which the packer is to reach where it can (cmppack pack -g).
Prints the number of bytes, or 0 when no peer takes the file (a sound flac
refuses still has gzip and zstd), so that a missing peer never stops a
build.

    size_goal.py FILE"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402


def goal(path):
    """The size goal of the file at path in bytes, 0 for none."""
    goals = []
    for name in peers.FAST:
        try:
            goals += peers.sizes(path, only={name}).values()
        except (OSError, subprocess.CalledProcessError):
            pass
    return min(goals) if goals else 0


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    print(goal(sys.argv[1]))
    return 0


if __name__ == '__main__':
    sys.exit(main())
