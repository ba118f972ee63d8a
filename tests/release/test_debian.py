"""The Debian package, made and installed as the README says: built with
dpkg-buildpackage in a copy of the tree, checked by lintian (no errors, and
no warning but those docs/development.md lists with the reason), and what
it holds. Where the machine may be changed (CI, or RINGSIFT_INSTALL_PACKAGE=1,
as root): installed with apt-get, checked as installed, purged, and nothing
of it left.

    cd tests/release && python3 -m unittest -v test_debian"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "posix"))

from installed import Installed  # noqa: E402
from readme import SOURCE, as_typed, block_with, copy_of_source, section  # noqa: E402

DEVELOPMENT = os.path.join(SOURCE, "docs", "development.md")


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(ringsift VERSION ([0-9.]+)", f.read()).group(1)


def accepted_lintian_warnings():
    """The lintian tags docs/development.md lists as accepted, with why."""
    with open(DEVELOPMENT, encoding="utf-8") as f:
        text = f.read()
    table = text.split("lintian warning | why it stays", 1)[1].split("\n\n", 1)[0]
    return set(re.findall(r"^\| `([a-z0-9-]+)` \|", table, re.M))


def may_change_this_machine():
    wanted = os.environ.get("CI") == "true" or os.environ.get("RINGSIFT_INSTALL_PACKAGE") == "1"
    return wanted and os.geteuid() == 0 and shutil.which("apt-get") is not None


# A build at the lowest priority beside six others on two processors takes
# longer than 15 minutes: the bound only catches a build that hangs.
BUILD_TIMEOUT = 3600


def run(line, cwd, timeout=BUILD_TIMEOUT, **extra_env):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive", **extra_env)
    env.pop("DESTDIR", None)
    done = subprocess.run(["bash", "-c", line], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=timeout, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise AssertionError("%s: status %d\n%s" % (line, done.returncode,
                                                     (done.stdout + done.stderr)[-3000:]))
    return done.stdout + done.stderr


def is_installed(package):
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True,
                            text=True)
    return status.returncode == 0 and "installed" in status.stdout.split()


class ThePackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="ringsift-deb-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.tree = copy_of_source(cls.work)
        block = block_with("Install on Linux", "dpkg-buildpackage")
        cls.build_line = as_typed(next(l for l in block if "dpkg-buildpackage" in l))
        cls.install_line = as_typed(next(l for l in block if l.startswith("sudo apt-get install ../")))
        # The README's words; how many compilers run at once is the environment's.
        jobs = os.environ.get("RINGSIFT_JOBS", str(os.cpu_count()))
        cls.build_output = run(cls.build_line, cls.tree, DEB_BUILD_OPTIONS="parallel=" + jobs)
        debs = [f for f in os.listdir(cls.work) if re.match(r"ringsift_.*\.deb$", f)]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.work, debs[0])

    def test_its_name_and_the_version_are_the_projects(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), "ringsift_%s_%s.deb" % (project_version(), arch))
        self.assertEqual([l for l in self.build_output.splitlines() if re.search(r"\bwarning:", l)],
                         [])

    def test_lintian_finds_no_error_and_no_warning_left_unexplained(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed")
        report = subprocess.run(["lintian", "--no-tag-display-limit", self.deb],
                                capture_output=True, text=True, timeout=BUILD_TIMEOUT)
        tags = re.findall(r"^([EW]): ringsift[^:]*: (\S+)", report.stdout, re.M)
        self.assertEqual([t for kind, t in tags if kind == "E"], [], report.stdout)
        self.assertEqual({t for kind, t in tags if kind == "W"} - accepted_lintian_warnings(), set(),
                         report.stdout)

    def test_it_holds_the_programs_their_pages_the_unit_and_the_docs(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True,
                                 check=True).stdout
        files = set(re.findall(r"^\S+ \S+ +\d+ \S+ \S+ \.(/\S+)$", listing, re.M))
        stage = os.path.join(self.work, "contents")
        subprocess.run(["dpkg-deb", "-x", self.deb, stage], check=True)
        tree = Installed(root=stage, prefix="/usr", unit_dir="/lib/systemd/system")
        for path in tree.files() + [tree.doc("copyright"), tree.doc("changelog")]:
            self.assertIn("/" + os.path.relpath(path, stage), files)
        tree.check_stripped(self)
        depends = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], capture_output=True,
                                 text=True, check=True).stdout
        # Computed from the programs (debian/control names none): the C
        # library and the C++ runtime of the tools, with the versions they
        # need; no terminal library, as ringsift fills in terminfo itself.
        for library in ("libc6", "libstdc++6"):
            self.assertRegex(depends, r"(^|, )%s \(>= [0-9.]+\)" % re.escape(library))
        self.assertNotRegex(depends, r"libtinfo|libncurses")

    def test_installed_with_apt_it_works_and_purged_it_leaves_nothing(self):
        if not may_change_this_machine():
            self.skipTest("installs into this machine only in CI or with RINGSIFT_INSTALL_PACKAGE=1, "
                          "as root")
        if is_installed("ringsift"):
            self.skipTest("ringsift is installed here already; this test would remove it")
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True,
                                 check=True).stdout
        shipped = re.findall(r"^\S+ \S+ +\d+ \S+ \S+ \.(/\S+?)/?$", listing, re.M)
        before = {p for p in shipped if os.path.lexists(p)}
        # The README's line, with -y: nobody is there to answer.
        run(self.install_line.replace("apt-get install", "apt-get install -y"), self.tree)
        try:
            self.assertTrue(is_installed("ringsift"))
            Installed(root="/", prefix="/usr", unit_dir="/lib/systemd/system").check(
                self, project_version())
        finally:
            removal = re.search(r"`sudo (apt-get purge ringsift)`", section("Install on Linux"))
            run(removal.group(1).replace("apt-get purge", "apt-get purge -y"), self.tree)
        self.assertFalse(is_installed("ringsift"))
        left = [p for p in shipped if os.path.lexists(p) and p not in before]
        self.assertEqual(left, [])


if __name__ == "__main__":
    unittest.main()
