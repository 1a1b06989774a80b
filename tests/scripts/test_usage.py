"""The scripts of scripts/ and the tools of tools/ answer as tools do:
--help (and -h) prints the usage on standard output and ends with status 0,
a wrong option is named on standard error with status 2, and neither
installs, builds or starts anything first: every program they would start
(cmake, ctest, apt-get, dpkg-query, sudo, dosbox, Xvfb, mtools) is a stub
on the PATH that notes its call, and BUILD_DIR names a folder that must
not appear. demo.sh --window without a display says so the same way."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get('SOURCE_DIR') or os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
TOOLS_DIR = os.environ.get('TOOLS_DIR') or os.path.join(SOURCE_DIR, 'build', 'tools')
STUBS = ('cmake', 'ctest', 'make', 'apt-get', 'dpkg-query', 'sudo', 'dosbox', 'Xvfb', 'xdotool', 'import',
         'mformat', 'mcopy', 'mdir', 'valgrind')


def script(name):
    path = os.path.join(SOURCE_DIR, 'scripts', name)
    return ([sys.executable] if name.endswith('.py') else []) + [path]


def tool(name):
    return [os.path.join(TOOLS_DIR, name)]


def is_program(name):
    # args.sh, which the others source, has no #! line of its own.
    with open(os.path.join(SOURCE_DIR, 'scripts', name), 'rb') as f:
        return f.read(2) == b'#!'


# (name as its usage names it, the command): every program of scripts/ and
# the three tools.
COMMANDS = [(n, script(n)) for n in sorted(os.listdir(os.path.join(SOURCE_DIR, 'scripts')))
            if n.endswith(('.sh', '.py')) and is_program(n)] + \
           [(n, tool(n)) for n in ('cmppack', 'imagepack', 'cmpcount32')]


class Usage(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='usage_')
        self.stubs = os.path.join(self.tmp, 'bin')
        os.mkdir(self.stubs)
        self.log = os.path.join(self.tmp, 'started')
        for name in STUBS:
            with open(os.path.join(self.stubs, name), 'w') as f:
                f.write('#!/bin/sh\necho "%s $*" >> "%s"\nexit 1\n' % (name, self.log))
            os.chmod(os.path.join(self.stubs, name), 0o755)
        self.build = os.path.join(self.tmp, 'nobuild')

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_it(self, command, *args, **env):
        # Each run is judged by what it alone started.
        if os.path.exists(self.log):
            os.remove(self.log)
        shutil.rmtree(self.build, ignore_errors=True)
        environment = dict(os.environ, PATH=self.stubs + os.pathsep + os.environ['PATH'], BUILD_DIR=self.build)
        environment.update(env)
        for name in [n for n, v in env.items() if v is None]:
            del environment[name]
        return subprocess.run(command + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=environment, cwd=self.tmp, timeout=60)

    def assert_nothing_started(self, what):
        started = open(self.log).read() if os.path.exists(self.log) else ''
        self.assertEqual(started, '', '%s started programs' % what)
        self.assertFalse(os.path.exists(self.build), '%s made BUILD_DIR' % what)

    def test_the_table_has_every_script(self):
        # A script added to scripts/ gets its row by itself; the tools are named.
        self.assertGreaterEqual(len(COMMANDS), 11)
        for name, command in COMMANDS:
            self.assertTrue(os.path.isfile(command[-1]), command)

    def test_help(self):
        for name, command in COMMANDS:
            for option in ('--help', '-h'):
                with self.subTest(name=name, option=option):
                    result = self.run_it(command, option)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, b'')
                    self.assertTrue(result.stdout.startswith(b'usage: '), result.stdout)
                    self.assertIn(name.encode(), result.stdout.split(b'\n')[0])
                    self.assert_nothing_started(name)

    def test_a_wrong_option_is_named(self):
        for name, command in COMMANDS:
            with self.subTest(name):
                result = self.run_it(command, '--frobnicate')
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b'')
                self.assertIn(b'--frobnicate', result.stderr)
                self.assert_nothing_started(name)

    def test_install_deps_takes_package_names_only(self):
        # Anything else would reach apt-get's command line split and globbed.
        for name in ('*', 'a b', 'x;y', 'A', 'cmake$HOME'):
            with self.subTest(name):
                result = self.run_it(script('install-deps.sh'), name)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assert_nothing_started(name)

    def test_window_mode_looks_for_a_display_first(self):
        for display in (None, '', ':737', 'nohost:0'):
            with self.subTest(display=display):
                result = self.run_it(script('demo.sh'), '--window', DISPLAY=display)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(b'--window needs an X display', result.stderr)
                self.assertEqual(result.stderr.count(b'\n'), 1, result.stderr)
                self.assert_nothing_started('demo.sh --window')


if __name__ == '__main__':
    unittest.main()
