"""What the build's cmppack says, for every Python script that needs it: the
format's and the reference PCs' figures (`cmppack facts`) and a packed
file's length, method and check (`cmppack test --fields`). The figures live
in the C++ headers (cmp/cmp_format.h, cmp/reference_pcs.h); scripts read
them here rather than keep copies."""

import subprocess


class Pc:
    """A reference PC: its instructions a second, the hard disk's bytes a
    second and the seconds of directory work a file."""

    def __init__(self, name, instructions_per_s, disk_bytes_per_s, dir_seconds):
        self.name = name
        self.instructions_per_s = instructions_per_s
        self.disk_bytes_per_s = disk_bytes_per_s
        self.dir_seconds = dir_seconds


def facts(cmppack):
    """{name: int or float} of `cmppack facts`, with 'pcs': [Pc, ...]."""
    out = subprocess.run([cmppack, 'facts'], check=True, stdout=subprocess.PIPE).stdout.decode('ascii')
    found = {'pcs': []}
    for line in out.splitlines():
        words = line.split()
        if words[0] == 'pc':
            found['pcs'].append(Pc(words[1], int(words[2]), int(words[3]), float(words[4])))
        else:
            found[words[0]] = float(words[1]) if '.' in words[1] else int(words[1])
    return found


def fields(cmppack, packed):
    """{'length': int, 'method': str, 'check': str} of a good .CMP, None for
    one cmppack refuses."""
    done = subprocess.run([cmppack, 'test', '--fields', packed], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        return None
    found = dict(word.split('=', 1) for word in done.stdout.decode('ascii').split())
    found['length'] = int(found['length'])
    return found
