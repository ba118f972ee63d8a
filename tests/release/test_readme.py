"""The README's commands, as a new user types them on a fresh clone: the
demo in a terminal of 80 x 24, then the cmake install block into a staging
root (DESTDIR), and the installed, stripped programs checked as installed.
Each build's warnings fail the test, as they would fail CI's builds.

    cd tests/release && python3 -m unittest -v test_readme

RINGSIFT_README_WORK=dir keeps the copy of the tree and the staging root
there (default: a temporary directory, removed at the end)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "posix"))

from harness import Terminal  # noqa: E402
from installed import Installed  # noqa: E402
from readme import as_typed, block_with, copy_of_source, section  # noqa: E402
from test_demo import assert_the_demo_recognised_the_call  # noqa: E402

WARNING = re.compile(r"\bwarning:")


class TheReadmesCommands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        kept = os.environ.get("RINGSIFT_README_WORK")
        if kept:
            shutil.rmtree(kept, ignore_errors=True)
            os.makedirs(kept)
        cls.work = kept or tempfile.mkdtemp(prefix="ringsift-readme-")
        if not kept:
            cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.tree = copy_of_source(cls.work)

    def test_1_the_demo_recognises_a_call(self):
        # "Try it": tools/demo.sh from the top of the tree, in 80 x 24.
        block = block_with("Try it", "demo.sh")
        self.assertEqual(block, ["tools/demo.sh"])
        env = dict(os.environ, RINGSIFT_DEMO_NO_PAUSE="1")
        env.pop("RINGSIFT_BUILD_DIR", None)
        with Terminal(["bash", "-c", 'cd "$1" && exec ' + block[0], "demo", self.tree], env=env,
                      columns=80, rows=24) as term:
            term.wait_exit(3600)  # the demo builds ringsift first, at the lowest priority
            assert_the_demo_recognised_the_call(self, term)
        with open(os.path.join(self.tree, "build", "demo-build.log")) as f:
            self.assertEqual([l for l in f if WARNING.search(l)], [])

    def test_2_the_install_block_into_a_staging_root(self):
        # "Install on Linux", with CMake: line for line, with DESTDIR set.
        block = block_with("Install on Linux", "cmake --install")
        stage = os.path.join(self.work, "stage")
        # The environment, not the words, says where to install and how many
        # compilers to run at once.
        env = dict(os.environ, DESTDIR=stage,
                   CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("RINGSIFT_JOBS", str(os.cpu_count())))
        output = ""
        # A bound for a command that hangs: on two processors, at the lowest
        # priority beside the other builds, one build takes over 15 minutes.
        for line in block:
            run = subprocess.run(["bash", "-c", as_typed(line)], cwd=self.tree, env=env,
                                 capture_output=True, text=True, timeout=3600)
            output += run.stdout + run.stderr
            self.assertEqual(run.returncode, 0, "%s:\n%s" % (line, output[-3000:]))
        self.assertEqual([l for l in output.splitlines() if WARNING.search(l)], [])
        prefix = re.search(r"-- Installing: %s(/.*)/bin/ringsift\n" % re.escape(stage), output)
        self.assertTrue(prefix, output[-2000:])
        Installed(root=stage, prefix=prefix.group(1)).check(self)
        # The README removes an install by the manifest, which names the files
        # as they are once installed (without DESTDIR): it must name them all.
        self.assertRegex(section("Install on Linux"),
                         r"to remove it\s+again:\s+`sudo xargs -d '\\n' rm -f < "
                         r"build/install_manifest\.txt`")
        with open(os.path.join(self.tree, "build", "install_manifest.txt")) as f:
            listed = set(f.read().split("\n")) - {""}
        installed = {os.path.join(d, f)[len(stage):] for d, _, files in os.walk(stage)
                     for f in files}
        self.assertEqual(installed, listed)


if __name__ == "__main__":
    unittest.main()
