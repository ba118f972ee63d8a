"""What every fault-injection test shares: one run of the real ringsift in
a pseudo-terminal against a modem, and the check that a run ended cleanly.

A clean end is: the exit status the fault gives, exactly one report line
"Error N  at pgm-ctr: L" left on the screen, the port closed (the modem's
end sees the last descriptor of the line go), our lock file gone, and the
terminal restored (modes, cursor, alternate screen).

    run = Run(self, ["R:6"])
    run.watching()
    run.term.signal(signal.SIGTERM)
    clean_end(self, run, fault=72, name="SIGTERM in the watch")
"""

import atexit
import os
import re
import select
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "posix"))

from harness import Modem, Paths, Terminal  # noqa: E402  (the posix helper's harness)

PATHS = Paths()
RIGHT, LEFT = "\u25ba", "\u25c4"  # code page 437 characters 16 and 17
REPORT = re.compile(r"Error (\d+)  at pgm-ctr: (\d+)")

# Faults tried and those that ended cleanly, printed when the suite ends.
TALLY = {"tried": 0, "clean": 0}


def _print_tally():
    if TALLY["tried"]:
        print("fault injection: %d tried, %d ended cleanly" % (TALLY["tried"], TALLY["clean"]),
              flush=True)


atexit.register(_print_tally)


class Run:
    """ringsift in an 80 x 25 terminal, COM1 on a ringsift-modem, a private lock directory."""

    def __init__(self, test, args=(), device=None, argv_prefix=(), columns=80, rows=25,
                 start=True, counted=True, binary=None, **terminal):
        # Each counted run is one injected fault, tried whether or not its
        # checks are reached.
        self.counted = counted
        TALLY["tried"] += counted
        self.lock_dir = tempfile.TemporaryDirectory()
        os.chmod(self.lock_dir.name, 0o777)  # also for a run as another user
        self.modem = Modem(PATHS.modem)
        self.argv = [*argv_prefix, binary or PATHS.ringsift, *args]
        self.size = (columns, rows)
        self.terminal = terminal  # more for harness.Terminal (read=False, close_stdin)
        self.env = self.modem.env(self.lock_dir.name)
        self.device = None
        self.term = None
        test.addCleanup(self.close)
        self.use_device(device or self.modem.device)
        if start:
            self.start()

    def use_device(self, device):
        self.device = device
        self.env["RINGSIFT_COM1"] = device

    def start(self):
        self.term = Terminal(self.argv, env=self.env, columns=self.size[0], rows=self.size[1],
                             **self.terminal)
        return self.term

    def lock_path(self, device=None):
        name = (device or self.device)[len("/dev/"):].replace("/", "_")
        return os.path.join(self.lock_dir.name, "LCK.." + name)

    def watching(self):
        """Returns once the watch for a first ring has begun."""
        self.modem.wait_for(r"command ATS0=0 X3 V1")
        self.wait_marks(21, 27, 53, "the watch marks")

    def wait_marks(self, row, left, right, what, timeout=10):
        self.term.wait_until(
            lambda: self.term.row(row)[left - 1] == RIGHT and self.term.row(row)[right - 1] == LEFT,
            timeout, what)

    def in_ring_window(self):
        self.watching()
        self.modem.send("call rings=1 on=0.5 off=4")
        self.wait_marks(22, 20, 61, "the ring-window marks")

    def in_hold_off(self):
        self.watching()
        self.modem.send("call rings=6 on=0.5 off=2")
        self.wait_marks(23, 18, 62, "the hold-off marks")

    def close(self):
        if self.term is not None:
            self.term.close()
        self.modem.close()
        self.lock_dir.cleanup()


class FullLine:
    """A line of the test's own whose other end, once filled, takes nothing
    more: a write to it can only wait."""

    def __init__(self, test):
        self.master, self.slave = os.openpty()
        test.addCleanup(os.close, self.master)
        self.device = os.ttyname(self.slave)
        self.received = b""

    def read_until(self, wanted, timeout=10):
        deadline = time.monotonic() + timeout
        while wanted not in self.received and time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.1)[0]:
                self.received += os.read(self.master, 4096)
        return wanted in self.received

    def fill(self):
        """Bytes written until the line took not one more. The kernel moves
        output on to the other end's buffer in the background and takes a
        small write where a large one is refused: ever smaller writes."""
        os.set_blocking(self.slave, False)
        stuffed = 0
        for size in (4096, 256, 16, 1):
            refused = 0
            while refused < 10:
                try:
                    stuffed += os.write(self.slave, b"x" * size)
                    refused = 0
                except BlockingIOError:
                    refused += 1
                    time.sleep(0.02)
        return stuffed


def report_lines(text):
    return REPORT.findall(text)


def clean_end(test, run, fault, name, status=2, location=None, modem_sees_close=True,
              timeout=15, term=None, lock_left=False):
    """Asserts the clean end of a run that met a fault (fault None: a run
    that must end normally, without any report line); counts it."""
    term = term or run.term
    test.assertEqual(term.wait_exit(timeout), status, name)
    text = term.text()
    reports = report_lines(text)
    if fault is None:
        test.assertEqual(reports, [], "%s: no report line, screen:\n%s" % (name, text))
    else:
        # One fault reported. pyte keeps no alternate screen, so the line
        # the program writes again on the normal screen after the end may
        # show a second time; it must be the same line.
        test.assertTrue(reports, "%s: no report line, screen:\n%s" % (name, text))
        test.assertEqual(len(set(reports)), 1, "%s: one fault, screen:\n%s" % (name, text))
        test.assertEqual(int(reports[0][0]), fault, name)
        if location is not None:
            test.assertEqual(int(reports[0][1]), location, name)
    if modem_sees_close:
        run.modem.wait_for(r"dtr down", 5)
    if not lock_left:
        test.assertFalse(os.path.exists(run.lock_path()), "%s: our lock file was left" % name)
    test.assertEqual(term.restored(), [], name)
    TALLY["clean"] += run.counted
    how = "Error %s at %s" % reports[0] if reports else "status %d" % status
    print("%s %s: ended cleanly (%s)" % ("injected" if run.counted else "run", name, how),
          flush=True)
