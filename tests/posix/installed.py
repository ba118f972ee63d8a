"""Checks of ringsift as installed: by `cmake --install` into a prefix, into
a staging root (DESTDIR), or by the Debian package into /usr. Shared by
test_packaging (a prefix of the build's own), tests/release/test_readme
(the README's install block) and tests/release/test_debian (the package).

    tree = Installed(root=stage, prefix="/usr/local")
    tree.check(self)              # every check below, as subtests
"""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest

from harness import Modem

# What an install holds. A new program is one more name here.
PROGRAMS = ("ringsift", "ringsift-modem", "ringsift-loop", "ringsift-calls")
ELF_PROGRAMS = PROGRAMS
UNIT = "ringsift@.service"
DOCS = ("ringsift.conf", "hardening.conf", "ringsift.logrotate",
        "examples/99-ringsift-no-modemmanager.rules", "README.md", "posix.md")


def section_names(path):
    """The names of the sections of a 64-bit ELF file of this machine."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"\x7fELF" and data[4] == 2, "%s: not a 64-bit ELF file" % path
    shoff, = struct.unpack_from("<Q", data, 40)
    entsize, count, names = struct.unpack_from("<HHH", data, 58)
    table = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * entsize) for i in range(count)]
    strings = table[names][4]
    return {data[strings + e[0]:data.index(b"\0", strings + e[0])].decode() for e in table}


class Installed:
    """ringsift installed under root (/ or a staging root) with prefix; the
    unit in unit_dir (default: lib/systemd/system under the prefix)."""

    def __init__(self, root="/", prefix="/usr/local", unit_dir=None):
        self.root = root
        self.prefix = prefix
        self.unit_dir = unit_dir or os.path.join(prefix, "lib/systemd/system")

    def path(self, *parts):
        """The path of an installed file on this machine (under the root)."""
        return os.path.join(self.root, os.path.join(self.prefix, *parts).lstrip("/"))

    def program(self, name):
        return self.path("bin", name)

    def man_page(self, name):
        plain = self.path("share/man/man1", name + ".1")
        return plain if os.path.exists(plain) else plain + ".gz"

    def unit(self):
        return os.path.join(self.root, self.unit_dir.lstrip("/"), UNIT)

    def doc(self, name):
        plain = self.path("share/doc/ringsift", name)
        return plain if os.path.exists(plain) else plain + ".gz"

    def files(self):
        return ([self.program(p) for p in PROGRAMS] + [self.man_page(p) for p in PROGRAMS]
                + [self.unit()] + [self.doc(d) for d in DOCS])

    def check(self, test, version=None):
        """Every check of an installed ringsift, each a subtest."""
        for name, check in (("files", self.check_files), ("stripped", self.check_stripped),
                            ("version", lambda t: self.check_version(t, version)),
                            ("examination", self.check_examination),
                            ("watch", self.check_watch), ("man pages", self.check_man_pages),
                            ("unit", self.check_unit)):
            with test.subTest(installed=name):
                check(test)

    def check_files(self, test):
        missing = [f for f in self.files() if not os.path.isfile(f)]
        test.assertEqual(missing, [])
        for name in PROGRAMS:
            test.assertTrue(os.access(self.program(name), os.X_OK), name)

    def check_stripped(self, test):
        for name in ELF_PROGRAMS:
            sections = section_names(self.program(name))
            test.assertFalse(sections & {".symtab", ".debug_info"}, name)

    def run(self, *args, timeout=20, env=None):
        return subprocess.run(list(args), capture_output=True, text=True, timeout=timeout,
                              stdin=subprocess.DEVNULL, env=env)

    def check_version(self, test, version):
        run = self.run(self.program("ringsift"), "--version")
        test.assertEqual((run.returncode, run.stderr), (0, ""))
        test.assertRegex(run.stdout, r"^ringsift \S+\n$")
        if version:
            test.assertEqual(run.stdout, "ringsift %s\n" % version)

    def check_examination(self, test):
        run = self.run(self.program("ringsift"), "E")
        test.assertEqual((run.returncode, run.stdout.strip()), (0, "Program file check passed."))

    def check_watch(self, test):
        """One call that rings once, watched without a screen: status 0, and the
        modem told to answer."""
        lock_dir = tempfile.mkdtemp()
        test.addCleanup(shutil.rmtree, lock_dir)
        os.chmod(lock_dir, 0o1777)
        with Modem(self.program("ringsift-modem")) as modem:
            proc = subprocess.Popen([self.program("ringsift"), "R:6"], env=modem.env(lock_dir),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            try:
                modem.wait_for(r"command ATS0=0 X3 V1")
                modem.send("call rings=1 on=1 off=4")
                _, err = proc.communicate(timeout=30)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            test.assertEqual(proc.returncode, 0, err)
            test.assertIn("outcome call-recognised", err)
            modem.wait_for(r"command ATS0=1")

    def check_man_pages(self, test):
        if shutil.which("man") is None:
            test.skipTest("man is not installed")
        for name in PROGRAMS:
            page = self.man_page(name)
            run = subprocess.run(["man", "--warnings", "-l", page], capture_output=True,
                                 text=True, timeout=60, env=dict(os.environ, MANWIDTH="80"))
            test.assertEqual((run.returncode, run.stderr), (0, ""), page)
            test.assertRegex(run.stdout, r"\nNAME\n +%s +[-\u2010]" % name, page)

    def check_unit(self, test):
        with open(self.unit()) as f:
            text = f.read()
        loop = os.path.join(self.prefix, "bin", "ringsift-loop")
        test.assertIn("\nExecStart=%s " % loop, text)
        if shutil.which("systemd-analyze") is None:
            test.skipTest("systemd-analyze is not installed")
        run = self.verify_unit()
        test.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))

    def verify_unit(self):
        """systemd-analyze verify on the installed unit, with the man pages it
        names looked up among the installed ones. Under a staging root the
        programs it names are where the unit says only once the root is in
        place: as root, the prefix of the staging root is mounted over the
        prefix in a mount namespace of its own for the check."""
        env = dict(os.environ, MANPATH=self.path("share/man"))
        if self.root in ("/", ""):
            return self.run("systemd-analyze", "verify", self.unit(), timeout=60, env=env)
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            raise unittest.SkipTest("a unit under a staging root is verified as root only")
        script = ('mount --bind "$1" "$2" && MANPATH="$2/share/man" '
                  'exec systemd-analyze verify "$3"')
        return self.run("unshare", "--mount", "--propagation", "private", "sh", "-c", script,
                        "sh", self.path(), self.prefix, self.unit(), timeout=60, env=env)

