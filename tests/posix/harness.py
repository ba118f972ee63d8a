"""A small harness for end-to-end runs of the real ringsift binary.

Terminal runs a program in a fresh pseudo-terminal of a given size and
feeds everything it writes into a pyte screen, so a test can read the cells
as a person would see them. Modem runs ringsift-modem and collects its event
lines. Both clean up their processes when closed.

    with Modem(paths.modem) as modem, Terminal([paths.ringsift], env=modem.env()) as term:
        modem.wait_for(r"dtr up")
        modem.send("call rings=1 on=0.5")
        assert term.wait_exit(30) == 0

Run is one run of ringsift in an 80 x 25 terminal against a modem, with a
private lock directory, as every end-to-end test makes it; clean_end checks
that a run ended cleanly:

    run = Run(self, ["R:6"])
    run.watching()
    run.term.signal(signal.SIGTERM)
    clean_end(self, run, fault=72, name="SIGTERM in the watch")
"""

import atexit
import fcntl
import os
import queue
import re
import select
import signal
import struct
import subprocess
import tempfile
import termios
import threading
import time

import pyte


def fill_until_refused(fd, byte):
    """Writes `byte` to fd until it takes not one more; returns the count.
    The kernel moves output on to the other end's buffer in the background
    and takes a small write where a large one is refused: ever smaller
    writes. Leaves fd non-blocking."""
    os.set_blocking(fd, False)
    written = 0
    for size in (4096, 256, 16, 1):
        refused = 0
        while refused < 10:
            try:
                written += os.write(fd, byte * size)
                refused = 0
            except BlockingIOError:
                refused += 1
                time.sleep(0.02)
    return written


def process_status(pid, field):
    """A number from /proc/PID/status: "voluntary_ctxt_switches" (the
    process's wake-ups), "VmHWM" (its peak resident memory in kB)."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for %d" % (field, pid))


class DrivenLine:
    """A pseudo-terminal whose other end the test drives as the modem."""

    def __init__(self, test):
        self.master, slave = os.openpty()
        self.device = os.ttyname(slave)
        os.close(slave)
        test.addCleanup(os.close, self.master)
        self.received = b""

    def read_until(self, wanted, timeout=10):
        deadline = time.monotonic() + timeout
        while wanted not in self.received and time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.05)[0]:
                try:
                    self.received += os.read(self.master, 4096)
                except OSError:  # nobody has the line open yet
                    time.sleep(0.05)
        return wanted in self.received

    def send(self, data):
        os.write(self.master, data)

    def send_until(self, data, until):
        """Writes what the line takes until `until`; returns the count sent."""
        sent = 0
        while data and time.monotonic() < until:
            if select.select([], [self.master], [], 0.05)[1]:
                n = os.write(self.master, data[:4096])
                sent += n
                data = data[n:]
        return sent


class Paths:
    """Where the binaries are: from the environment CTest sets, read when
    asked (the benchmark imports this module without it)."""

    @property
    def ringsift(self):
        return os.environ["RINGSIFT_BIN"]

    @property
    def modem(self):
        return os.environ["RINGSIFT_MODEM_BIN"]

    @property
    def sim_screen(self):
        return os.environ.get("RINGSIFT_SIM_SCREEN_BIN", "")


class Modem:
    def __init__(self, binary, *args):
        self.proc = subprocess.Popen(
            [binary, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True, bufsize=1)
        self.device = self.proc.stdout.readline().strip()
        if not self.device.startswith("/dev/"):
            raise RuntimeError("ringsift-modem gave no device: %r" % self.device)
        self.events = []
        self._mark = 0
        self._lines = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self._lines.put(line.rstrip("\n"))
        self._lines.put(None)

    def env(self, lock_dir=None):
        env = dict(os.environ, RINGSIFT_COM1=self.device)
        if lock_dir is not None:
            env["RINGSIFT_LOCK_DIR"] = lock_dir
        return env

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def wait_for(self, pattern, timeout=10.0):
        """The next event line matching pattern, after the one the last wait found."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while True:
            while self._mark < len(self.events):
                line = self.events[self._mark]
                self._mark += 1
                if regex.search(line):
                    return line
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("modem never said %r; events:\n%s"
                                     % (pattern, self.log()))
            try:
                line = self._lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError("modem ended before %r; events:\n%s"
                                     % (pattern, self.log()))
            self.events.append(line)

    def state(self):
        """The modem's registers and line state, e.g. 'S0=1 S1=0 E1 ... line=idle'."""
        self.send("show")
        return self.wait_for(r" state ").split(" state ", 1)[1]

    def log(self):
        return "\n".join(self.events)

    def close(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
            except (BrokenPipeError, ValueError):
                pass
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout):
            try:
                stream.close()
            except (BrokenPipeError, ValueError, OSError):
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def measure_yardstick():
    """How long, now, a plain watch of ringsift takes to end after SIGTERM
    (without a screen, against ringsift-modem): the middle of three."""
    times = []
    lock_dir = tempfile.mkdtemp(prefix="ringsift-yardstick-")
    for _ in range(3):
        with Modem(PATHS.modem) as modem:
            proc = subprocess.Popen([PATHS.ringsift, "R:6"], env=modem.env(lock_dir),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            for line in proc.stderr:
                if line.rstrip().endswith(b" watching"):
                    break
            stopped = time.monotonic()
            proc.send_signal(signal.SIGTERM)
            proc.stderr.read()
            proc.wait(30)
            times.append(time.monotonic() - stopped)
            proc.stderr.close()
    os.rmdir(lock_dir)
    return sorted(times)[1]


# The yardstick on an idle machine, when the bounds of the tests were set
# (about 0.5 ms then).
IDLE_YARDSTICK = 0.001


def assert_prompt(test, took, bound, what="it"):
    """That an end (or a reaction) taking `took` seconds was prompt: within
    `bound` seconds where the machine is as fast as an idle one, and within
    as many yardsticks as that where it is slower. Beyond the bound, the
    yardstick is measured right then, so that what is held is the ratio of
    the two, never a bound in seconds that a loaded machine breaks."""
    if took < bound:
        return
    now = measure_yardstick()
    limit = bound * max(1.0, now / IDLE_YARDSTICK)
    test.assertLess(took, limit, "%s took %.2f s; the limit is %.2f s now (yardstick %.4f s)"
                    % (what, took, limit, now))


class BrightScreen(pyte.Screen):
    """pyte reads the bright colours (SGR 90-97, 100-107) as bold plus a
    colour and then keeps the bold when a plain colour follows; here they
    are the colours "brightred" and so on, and bold is left alone."""

    def select_graphic_rendition(self, *attrs, **kwargs):
        plain = []
        index = 0
        while index < len(attrs):
            code = attrs[index]
            if code in (38, 48):  # 38;5;n or 38;2;r;g;b: keep together
                width = 3 if index + 1 < len(attrs) and attrs[index + 1] == 5 else 5
                plain.extend(attrs[index:index + width])
                index += width
                continue
            if 90 <= code <= 97 or 100 <= code <= 107:
                if plain:
                    super().select_graphic_rendition(*plain, **kwargs)
                    plain = []
                name = pyte.graphics.FG_ANSI[30 + code % 10]
                key = "fg" if code < 100 else "bg"
                self.cursor.attrs = self.cursor.attrs._replace(**{key: "bright" + name})
            else:
                plain.append(code)
            index += 1
        if plain or not attrs:
            super().select_graphic_rendition(*plain, **kwargs)


class Terminal:
    """A program in a pseudo-terminal of columns x rows, read through pyte.

    window: the size the terminal reports, when it differs from the screen
    pyte keeps (a huge window). read=False: nobody reads what the program
    writes until resume_reading() (a stalled terminal). term=None: TERM
    unset. close_stdin: the program starts with descriptor 0 closed. cwd: the
    program's working directory."""

    def __init__(self, argv, env=None, columns=80, rows=25, term="xterm-256color",
                 window=None, read=True, close_stdin=False, cwd=None):
        self.columns, self.rows = columns, rows
        self.master, self.slave = os.openpty()
        window_columns, window_rows = window or (columns, rows)
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", window_rows, window_columns, 0, 0))
        self.modes_before = termios.tcgetattr(self.slave)
        env = dict(env if env is not None else os.environ)
        if term is None:
            env.pop("TERM", None)
        else:
            env["TERM"] = term
        env.setdefault("LANG", "C.UTF-8")
        slave = self.slave

        def become_session_leader():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            if close_stdin:
                os.close(0)

        self.proc = subprocess.Popen(
            argv, stdin=slave, stdout=slave, stderr=slave, env=env, cwd=cwd,
            preexec_fn=become_session_leader, close_fds=True)
        self.screen = BrightScreen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.output = bytearray()
        self._lock = threading.Lock()
        self._stop = False
        self._reading = threading.Event()
        if read:
            self._reading.set()
        self._passes = 0  # the reader's rounds, for _take_the_last_bytes
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def resume_reading(self):
        self._reading.set()

    def fill(self):
        """Fills what the terminal holds unread (with NUL bytes, which show
        nothing), so that the program's next write finds no room. For a
        terminal made with read=False. Returns the bytes written."""
        filled = fill_until_refused(self.slave, b"\0")
        os.set_blocking(self.slave, True)
        return filled

    def _read(self):
        while not self._stop:
            self._passes += 1
            if not self._reading.wait(0.05):
                continue
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self._lock:
                self.output += data
                self.stream.feed(data)

    # --- reading the screen ------------------------------------------------
    def row(self, number):
        """Row `number` (from 1) as text."""
        with self._lock:
            line = self.screen.buffer[number - 1]
            return "".join(line[c].data for c in range(self.columns))

    def cell(self, row, column):
        with self._lock:
            return self.screen.buffer[row - 1][column - 1]

    def text(self):
        return "\n".join(self.row(r) for r in range(1, self.rows + 1))

    def cursor(self):
        with self._lock:
            return self.screen.cursor.y + 1, self.screen.cursor.x + 1

    def wait_until(self, condition, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.02)
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, self.text()))

    def wait_for_text(self, pattern, timeout=10.0):
        regex = re.compile(pattern)
        self.wait_until(lambda: regex.search(self.text()), timeout, repr(pattern))

    def bytes_written(self):
        with self._lock:
            return len(self.output)

    # --- acting on the program ---------------------------------------------
    def press(self, keys):
        os.write(self.master, keys)

    def unread(self):
        """Bytes typed that wait unread in the terminal: what a shell would
        read next, whatever the modes."""
        waiting = fcntl.ioctl(self.slave, termios.FIONREAD, struct.pack("i", 0))
        return struct.unpack("i", waiting)[0]

    def resize(self, columns, rows):
        """Changes the terminal's size as a window would (pyte's stays)."""
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.proc.send_signal(signal.SIGWINCH)

    def signal(self, number):
        self.proc.send_signal(number)

    def wait_exit(self, timeout):
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("program still running after %ss; screen:\n%s"
                                 % (timeout, self.text()))
        self._take_the_last_bytes()
        return status

    def _take_the_last_bytes(self, bound=10.0):
        """Once the program has ended, until the reader has taken all it
        wrote: no fixed pause is long enough on a loaded machine."""
        if not self._reading.is_set():
            time.sleep(0.15)  # nothing is read: the pause the reader would take
            return
        deadline = time.monotonic() + bound
        while time.monotonic() < deadline and self._reader.is_alive():
            if not select.select([self.master], [], [], 0)[0]:
                # Nothing left to read: two more rounds of the reader, and what
                # it read last is in the output.
                passes = self._passes
                while self._passes < passes + 2 and self._reader.is_alive():
                    if time.monotonic() > deadline:
                        return
                    time.sleep(0.01)
                if not select.select([self.master], [], [], 0)[0]:
                    return
            time.sleep(0.02)

    # --- how the program left the terminal ---------------------------------
    def restored(self):
        """A list of what the program left wrong; empty when all is restored."""
        problems = []
        if termios.tcgetattr(self.slave) != self.modes_before:
            problems.append("terminal modes differ from before the run")
        out = bytes(self.output)
        if out.rfind(b"\x1b[?1049h") > out.rfind(b"\x1b[?1049l"):
            problems.append("alternate screen not left")
        if out.rfind(b"\x1b[?25l") > out.rfind(b"\x1b[?25h"):
            problems.append("cursor left hidden")
        return problems

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._stop = True
        self._reader.join(1)
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# --- whole runs ----------------------------------------------------------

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
                 start=True, counted=False, binary=None, alongside=None, **terminal):
        # A counted run is one injected fault, tried whether or not its
        # checks are reached.
        self.counted = counted
        TALLY["tried"] += counted
        # A run alongside another shares its modem and lock directory.
        self.owner = alongside is None
        if self.owner:
            self.lock_dir = tempfile.TemporaryDirectory()
            os.chmod(self.lock_dir.name, 0o1777)  # as /run/lock; also for a run as another user
            self.modem = Modem(PATHS.modem)
        else:
            self.lock_dir, self.modem = alongside.lock_dir, alongside.modem
        self.argv = [*argv_prefix, binary or PATHS.ringsift, *args]
        self.size = (columns, rows)
        self.terminal = terminal  # more for Terminal: window, read, close_stdin, term
        self.env = self.modem.env(self.lock_dir.name)
        self.env["RINGSIFT_COM2"] = self.modem.device  # no run opens the machine's own ports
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
        if self.owner:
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
        """Bytes written until the line took not one more."""
        return fill_until_refused(self.slave, b"x")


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
