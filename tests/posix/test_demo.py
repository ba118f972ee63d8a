"""tools/demo.sh ends with a message of its own however it ends: a terminal
too small (said before anything is built), or a ringsift that fails."""

import os
import shutil
import tempfile
import unittest

from harness import Paths, Terminal

PATHS = Paths()
DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "demo.sh")


def last_line(term):
    lines = [l.rstrip() for l in term.text().split("\n") if l.strip()]
    return lines[-1] if lines else ""


def assert_the_demo_recognised_the_call(test, term):
    """A demo run that went as the README says: ringsift ended with status 0
    and the modem answered the second call at its first ring."""
    test.assertEqual(term.wait_exit(0), 0)
    said = term.output.decode("utf-8", "replace").replace("\r", "")
    test.assertIn("ringsift ended with status 0", said)
    test.assertIn("command ATS0=1", said)
    test.assertIn("RING CONNECT 2400", said)
    test.assertEqual(last_line(term), "demo: the modem answered the second call at its first ring "
                                      "(S0=1 from ringsift).")


class DemoEndings(unittest.TestCase):
    def test_a_terminal_too_small_is_said_before_anything_is_built(self):
        # No binaries where the demo would look: only the size check can end it.
        env = dict(os.environ, RINGSIFT_BUILD_DIR="/nonexistent-ringsift-build")
        for columns, rows in ((79, 24), (80, 23), (79, 30)):
            with self.subTest(size=(columns, rows)):
                with Terminal([DEMO], env=env, columns=columns, rows=rows) as term:
                    self.assertEqual(term.wait_exit(20), 2)
                    text = term.text()
                self.assertIn("this terminal has %d x %d cells; the demo needs at least 80 x 24"
                              % (columns, rows), text.replace("\n", " "))
                self.assertIn("then run tools/demo.sh again", text)
                self.assertNotIn("no ringsift", text)
                self.assertNotIn("building", text)

    def test_a_ringsift_that_fails_ends_the_demo_with_its_message(self):
        build = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, build)
        os.makedirs(os.path.join(build, "src", "platform", "posix"))
        os.makedirs(os.path.join(build, "tools", "ringsift-modem"))
        stand_in = os.path.join(build, "src", "platform", "posix", "ringsift")
        with open(stand_in, "w") as f:
            f.write("#!/bin/sh\necho 'Error 71  at pgm-ctr: 901 '\nexit 2\n")
        os.chmod(stand_in, 0o755)
        os.symlink(PATHS.modem, os.path.join(build, "tools", "ringsift-modem", "ringsift-modem"))
        env = dict(os.environ, RINGSIFT_BUILD_DIR=build)
        with Terminal([DEMO], env=env, columns=132, rows=30) as term:
            self.assertEqual(term.wait_exit(30), 2)
            self.assertIn("ringsift ended with status 2", term.text())
            self.assertEqual(last_line(term), "demo: ringsift did not recognise the call (status 2; "
                                              "its report is above), so the demo ends here.")


if __name__ == "__main__":
    unittest.main()
