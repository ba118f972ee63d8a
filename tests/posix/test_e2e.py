"""End-to-end runs of the real ringsift in a pseudo-terminal against ringsift-modem."""

import os
import re
import subprocess
import tempfile
import time
import unittest

from harness import LEFT, PATHS, RIGHT, Modem, Run, Terminal


class EndToEnd(unittest.TestCase):
    def assertRestored(self, term):
        self.assertEqual(term.restored(), [])


class SingleRing(EndToEnd):
    def test_one_ring_is_recognised_and_leaves_the_modem_answering(self):
        run = Run(self, ["R:6"])
        run.watching()
        with open(run.lock_path()) as lock:
            self.assertEqual(int(lock.read()), run.term.proc.pid)
        run.modem.send("call rings=1 on=1 off=4")
        run.modem.wait_for(r"ring 1")
        # The ring window opens and counts down on row 22 from column 47.
        run.term.wait_until(lambda: run.term.row(22)[19] == RIGHT, 3, "the ring-window marks")
        run.term.wait_until(lambda: re.match(r" [0-6]\.\d\d", run.term.row(22)[46:51]), 2,
                            "the ring-window countdown")
        started = time.monotonic()
        self.assertEqual(run.term.wait_exit(15), 0)
        self.assertGreater(time.monotonic() - started, 4.0)  # the window ran out first
        run.modem.wait_for(r"command ATS0=1$")
        run.modem.wait_for(r"dtr down")
        self.assertRegex(run.modem.state(), r"^S0=1 .*dtr=down")
        self.assertFalse(os.path.exists(run.lock_path()))
        self.assertRestored(run.term)


class RingingCall(EndToEnd):
    def test_a_call_that_rings_on_is_held_off_then_watched_again(self):
        run = Run(self, ["R:6", "W:10"])
        run.watching()
        # A ring every 3 s: the second falls inside the 6 s window.
        run.modem.send("call rings=4 on=0.5 off=2.5")
        run.modem.wait_for(r"ring 2")
        run.term.wait_until(lambda: run.term.row(23)[17] == RIGHT and run.term.row(23)[61] == LEFT,
                            3, "the hold-off marks")
        run.term.wait_until(lambda: re.match(r" \d\.\d\d|\d\d\.\d\d", run.term.row(23)[47:52]), 2,
                            "the hold-off countdown")
        self.assertEqual(run.term.row(22)[19], " ")
        # Rings 3 and 4 come during the hold-off and are thrown away: the
        # watch starts again and no new window opens.
        run.modem.wait_for(r"ring 4")
        run.term.wait_until(lambda: run.term.row(21)[26] == RIGHT, 12, "the watch again")
        self.assertEqual(run.term.row(23)[17], " ")
        self.assertEqual(run.term.row(23)[47:52], "##.##")
        time.sleep(1.0)
        self.assertEqual(run.term.row(22)[19], " ")
        run.term.press(b"q")
        self.assertEqual(run.term.wait_exit(5), 1)
        run.modem.wait_for(r"command ATS0=1$")
        self.assertRestored(run.term)


class KeyPress(EndToEnd):
    def test_a_key_ends_the_watch_with_status_1(self):
        for keys in (b"x", b"\x1b[A", b"\x1bOP", b"\x13"):  # a letter, an arrow, F1, Ctrl-S
            with self.subTest(keys=keys):
                run = Run(self)
                run.watching()
                run.term.press(keys)
                self.assertEqual(run.term.wait_exit(5), 1)
                run.modem.wait_for(r"command ATS0=1$")
                run.modem.wait_for(r"dtr down")
                self.assertRestored(run.term)
                run.close()


# Faults (a missing device, signals, a failing line): test_faults.py;
# locks: test_lock.py.


class Terminals(EndToEnd):
    def test_a_terminal_too_small_is_refused_before_the_port_is_touched(self):
        for columns, rows in ((79, 25), (80, 24)):
            with self.subTest(size=(columns, rows)):
                run = Run(self, columns=columns, rows=rows)
                self.assertEqual(run.term.wait_exit(10), 2)
                self.assertIn("the terminal has %d x %d cells" % (columns, rows), run.term.text())
                self.assertIn("Error 71  at pgm-ctr:", run.term.text())
                self.assertRestored(run.term)
                time.sleep(0.2)
                self.assertNotIn("dtr up", run.modem.log())
                run.close()

    # A resize during the watch: test_faults.Resize.

    def test_output_that_is_no_terminal_is_refused_and_help_is_plain_lines(self):
        with Modem(PATHS.modem) as modem:
            env = modem.env(tempfile.gettempdir())
            run = subprocess.run([PATHS.ringsift], env=env, capture_output=True,
                                 stdin=subprocess.DEVNULL, timeout=10)
            self.assertEqual(run.returncode, 2)
            self.assertIn(b"Error 71  at pgm-ctr:", run.stdout)
            self.assertIn(b"not a terminal", run.stderr.replace(b"not one", b"not a terminal"))
            time.sleep(0.2)
            self.assertNotIn("dtr up", modem.log())
        help_run = subprocess.run([PATHS.ringsift, "h"], capture_output=True, timeout=10)
        self.assertEqual(help_run.returncode, 0)
        lines = help_run.stdout.decode("utf-8").split("\n")
        self.assertEqual(len(lines), 21)  # 20 lines, each ended
        self.assertEqual(lines[6], "")
        self.assertNotIn(b"\x1b", help_run.stdout)

    def test_the_fault_report_stays_on_the_normal_screen_after_the_end(self):
        # tmux keeps the alternate screen apart, as a terminal does.
        socket = "ringsift-e2e-%d" % os.getpid()
        tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
        command = ("echo before; RINGSIFT_COM1=/dev/ringsift-none %s; echo status=$?; sleep 30"
                   % PATHS.ringsift)
        subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", command], check=True)
        self.addCleanup(subprocess.run, tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        screen = ""
        while "status=" not in screen and time.monotonic() < deadline:
            time.sleep(0.1)
            screen = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True,
                                    text=True).stdout
        lines = screen.split("\n")
        self.assertEqual(lines[0], "before")
        self.assertRegex(screen, r"\nError 68  at pgm-ctr: \d+ ?\n")  # capture-pane drops the last blank
        self.assertIn("status=2", screen)
        self.assertNotIn("\u2554", screen)  # nothing of the status screen is left

    def test_the_status_screen_reads_as_on_the_simulated_pc(self):
        options = "B:300 D:7 P:2 R:30 W:120"
        sim = subprocess.run([PATHS.sim_screen, options], capture_output=True, check=True,
                             timeout=30).stdout.decode("utf-8").split("\n")
        glyphs, attributes = sim[:25], sim[25:50]
        run = Run(self, options.split())
        run.watching()
        time.sleep(0.8)  # the echo of the init string has been read
        for row in range(1, 26):
            self.assertEqual(run.term.row(row), glyphs[row - 1], "row %d" % row)
            for column in range(1, 81):
                attribute = int(attributes[row - 1][2 * column - 2:2 * column], 16)
                self.assertEqual(look(run.term.cell(row, column)), expected_look(attribute),
                                 "row %d column %d attribute %02x" % (row, column, attribute))
        run.term.press(b"x")
        self.assertEqual(run.term.wait_exit(5), 1)


class Demo(EndToEnd):
    def test_the_demo_recognises_a_call_and_the_modem_then_answers_at_the_first_ring(self):
        demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                            "demo.sh")
        env = dict(os.environ, RINGSIFT_BUILD_DIR=os.environ["RINGSIFT_BUILD_DIR"])
        with Terminal([demo], env=env, rows=30) as term:
            self.assertEqual(term.wait_exit(60), 0)
            text = term.text()
        self.assertIn("ringsift ended with status 0", text)
        self.assertIn("command ATS0=1", text)
        self.assertIn("RING CONNECT 2400", text)
        self.assertIn("answered the second call at its first ring", text)


# The adapter's colours in the terminal's order and pyte's names.
NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


# pyte keeps no blink, so the blink bit is not compared here.
def expected_look(attribute):
    if attribute & 0x7F == 0x07:
        return ("default", "default", False)
    foreground, background = attribute & 0x0F, (attribute >> 4) & 0x07
    bright = "bright" if foreground & 8 else ""
    return (bright + NAMES[foreground & 7], NAMES[background], False)


def look(cell):
    return (cell.fg, cell.bg, cell.bold)


if __name__ == "__main__":
    unittest.main()
