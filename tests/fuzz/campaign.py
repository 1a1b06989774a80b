#!/usr/bin/env python3
"""A long fuzz campaign: every fuzz target of tests/fuzz, in parallel.

Each target runs until its workers together have made --runs executions
(10 million by default) or --seconds have passed, whichever comes first. The
cores (--cores, all of the machine's by default) are shared out among the
targets, at least one worker each; with fewer cores than targets the targets
run in turns. Workers of one target share a corpus folder (libFuzzer reloads
it), seeded from the committed corpus, which is only read.

At the end each target's corpus is loaded once more to measure its coverage,
and a table is printed (Markdown): executions, time, which limit stopped it,
coverage (edges and features of the final corpus), corpus size, findings
(crash, leak, timeout and out-of-memory inputs, kept in the campaign folder).
The exit status is 1 when any target found something.

    tests/fuzz/campaign.py --build build --cores 6 --seconds 600

CTest keeps its own short runs (label fuzz); this script is for longer ones.
"""

import argparse
import datetime
import glob
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FINDING_PREFIXES = ('crash-', 'leak-', 'timeout-', 'oom-')
# libFuzzer's own limits per input, as the CTest runs use them.
PER_INPUT = ['-timeout=10', '-rss_limit_mb=2048']


def targets():
    return sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(HERE, 'fuzz_*.cpp')))


def share_cores(names, cores):
    """Workers per target: the cores dealt out in turn, at least one each."""
    workers = dict((n, 1 if cores < len(names) else 0) for n in names)
    if cores >= len(names):
        for i in range(cores):
            workers[names[i % len(names)]] += 1
    return workers


def start_worker(binary, corpus, seed, artifacts, runs, seconds, log_path):
    args = [binary, '-runs=%d' % runs, '-max_total_time=%d' % seconds, '-print_final_stats=1',
            '-reload=10', '-artifact_prefix=%s/' % artifacts] + PER_INPUT + [corpus, seed]
    log = open(log_path, 'wb')
    return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT), log


def executed_units(log_path):
    """(executions, seconds) of a worker, from its log."""
    with open(log_path, 'rb') as f:
        text = f.read().decode('latin-1')
    done = re.findall(r'^Done (\d+) runs in (\d+) second', text, re.M)
    if done:
        return int(done[-1][0]), int(done[-1][1])
    # A worker that stopped on a finding prints no totals; take the last
    # progress line and the time the campaign measured.
    m = re.findall(r'^#(\d+)\s', text, re.M)
    return (int(m[-1]) if m else 0), None


def coverage(binary, corpus, seed, folder):
    """cov (edges) and ft (features) of the corpus, loaded once with no fuzzing."""
    proc = subprocess.run([binary, '-runs=0'] + PER_INPUT + [corpus, seed], cwd=folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = proc.stdout.decode('latin-1')
    m = re.findall(r'(?:INITED|DONE)\s+cov:\s*(\d+)\s+ft:\s*(\d+)\s+corp:\s*(\d+)', text)
    return m[-1] if m else ('?', '?', '?')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--build', default='build', help='the CMake build folder')
    parser.add_argument('--cores', type=int, default=os.cpu_count(), help='worker processes at once')
    parser.add_argument('--runs', type=int, default=10000000, help='executions per target')
    parser.add_argument('--seconds', type=int, default=3600, help='time limit per target')
    parser.add_argument('--out', help='campaign folder (default BUILD/fuzz-campaign)')
    parser.add_argument('only', nargs='*', help='targets to run (default all)')
    a = parser.parse_args()

    names = a.only or targets()
    fuzz_bin = os.path.join(a.build, 'tests', 'fuzz', 'bin')
    subprocess.run(['cmake', '--build', a.build, '--target'] + names, check=True,
                   stdout=subprocess.DEVNULL)
    # Absolute: the coverage run starts in each target's folder.
    out = os.path.abspath(a.out or os.path.join(a.build, 'fuzz-campaign'))
    workers = share_cores(names, a.cores)
    started = datetime.datetime.now(datetime.timezone.utc)
    print('fuzz campaign %s: %d cores, %d runs or %d s per target, workers %s'
          % (started.strftime('%Y-%m-%d %H:%M UTC'), a.cores, a.runs, a.seconds,
             ', '.join('%s %d' % (n, workers[n]) for n in names)), flush=True)

    # Targets go in turns of at most --cores workers.
    rows = {}
    pending = list(names)
    while pending:
        turn, used = [], 0
        while pending and (not turn or used + workers[pending[0]] <= a.cores):
            used += workers[pending[0]]
            turn.append(pending.pop(0))
        running = []
        for name in turn:
            folder = os.path.join(out, name)
            corpus, artifacts = os.path.join(folder, 'corpus'), os.path.join(folder, 'artifacts')
            os.makedirs(corpus, exist_ok=True)
            os.makedirs(artifacts, exist_ok=True)
            binary = os.path.abspath(os.path.join(fuzz_bin, name))
            seed = os.path.join(HERE, 'corpus', name)
            share = -(-a.runs // workers[name])
            procs = []
            for w in range(workers[name]):
                log_path = os.path.join(folder, 'worker%d.log' % w)
                procs.append((start_worker(binary, corpus, seed, artifacts, share, a.seconds, log_path),
                              log_path))
            running.append((name, folder, binary, corpus, seed, artifacts, procs, time.monotonic()))
        for name, folder, binary, corpus, seed, artifacts, procs, t0 in running:
            statuses = []
            for (proc, log), _ in procs:
                statuses.append(proc.wait())
                log.close()
            # Each target's own time (libFuzzer's), not when its turn came
            # to be waited for.
            counts = [executed_units(p) for _, p in procs]
            executions = sum(n for n, _ in counts)
            seconds = max(t if t is not None else time.monotonic() - t0 for _, t in counts)
            findings = [f for f in os.listdir(artifacts) if f.startswith(FINDING_PREFIXES)]
            cov, ft, corp = coverage(binary, corpus, seed, folder)
            if findings or any(s != 0 for s in statuses):
                stop = 'finding'
            else:
                stop = 'runs' if executions >= a.runs else 'time'
            rows[name] = (executions, seconds, stop, cov, ft, corp, workers[name], findings, statuses)
            print('%s: %d executions in %.0f s' % (name, executions, seconds), flush=True)

    print()
    print('| target | workers | executions | time | stopped by | coverage (edges / features) | corpus | findings |')
    print('|---|---|---|---|---|---|---|---|')
    found = False
    for name in names:
        executions, seconds, stop, cov, ft, corp, w, findings, statuses = rows[name]
        found = found or stop == 'finding'
        what = ', '.join(sorted(findings)) if findings else ('none' if stop != 'finding'
                                                           else 'worker status %s' % statuses)
        print('| `%s` | %d | %s | %.0f s | %s | %s / %s | %s | %s |'
              % (name, w, '{:,}'.format(executions), seconds, stop, cov, ft, corp, what))
    print()
    print('findings and logs: %s' % out)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
