#!/usr/bin/python3
"""Packs as the install disk packs: each file with the fastest coding no
larger than its size goal (size_goal.py: the smallest of what the fast
peers make of it), where a coding reaches it (cmppack pack -g). The one rule
for the disk's files and for the second corpus.

    pack_to_goal.py CMPPACK INPUT OUTPUT          one file
    pack_to_goal.py CMPPACK --each FOLDER OUT     every file of FOLDER as
                                                  OUT/NAME.CMP, side by side
                                                  over the cores

Status 0 when every file was packed; cmppack's own status otherwise, its
message on standard error."""

import concurrent.futures
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import size_goal  # noqa: E402


def pack(cmppack, source, target):
    """cmppack's status for one file, its output kept from standard output."""
    goal = size_goal.goal(source)
    return subprocess.run([cmppack, 'pack', '-g', str(goal), source, target], stdout=subprocess.DEVNULL).returncode


def main(argv):
    if len(argv) == 4 and argv[2] != '--each':
        return pack(argv[1], argv[2], argv[3])
    if len(argv) == 5 and argv[2] == '--each':
        cmppack, folder, out = argv[1], argv[3], argv[4]
        names = sorted(os.listdir(folder))
        jobs = len(os.sched_getaffinity(0))
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            statuses = list(pool.map(lambda n: pack(cmppack, os.path.join(folder, n),
                                                    os.path.join(out, os.path.splitext(n)[0] + '.CMP')), names))
        return next((s for s in statuses if s != 0), 0)
    print(__doc__.split('\n\n')[1], file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
