"""A small harness for end-to-end runs of the real ringsift binary.

Terminal runs a program in a fresh pseudo-terminal of a given size and
feeds everything it writes into a pyte screen, so a test can read the cells
as a person would see them. Modem runs ringsift-modem and collects its event
lines. Both clean up their processes when closed.

    with Modem(paths.modem) as modem, Terminal([paths.ringsift], env=modem.env()) as term:
        modem.wait_for(r"dtr up")
        modem.send("call rings=1 on=0.5")
        assert term.wait_exit(30) == 0
"""

import fcntl
import os
import queue
import re
import select
import signal
import struct
import subprocess
import termios
import threading
import time

import pyte


class Paths:
    """Where the binaries are: from the environment CTest sets."""

    def __init__(self):
        self.ringsift = os.environ["RINGSIFT_BIN"]
        self.modem = os.environ["RINGSIFT_MODEM_BIN"]
        self.sim_screen = os.environ.get("RINGSIFT_SIM_SCREEN_BIN", "")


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
    unset. close_stdin: the program starts with descriptor 0 closed."""

    def __init__(self, argv, env=None, columns=80, rows=25, term="xterm-256color",
                 window=None, read=True, close_stdin=False):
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
            argv, stdin=slave, stdout=slave, stderr=slave, env=env,
            preexec_fn=become_session_leader, close_fds=True)
        self.screen = BrightScreen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.output = bytearray()
        self._lock = threading.Lock()
        self._stop = False
        self._reading = threading.Event()
        if read:
            self._reading.set()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def resume_reading(self):
        self._reading.set()

    def fill(self):
        """Fills what the terminal holds unread (with NUL bytes, which show
        nothing), so that the program's next write finds no room. For a
        terminal made with read=False. Returns the bytes written."""
        os.set_blocking(self.slave, False)
        filled = 0
        for size in (4096, 256, 16, 1):
            refused = 0
            while refused < 10:
                try:
                    filled += os.write(self.slave, b"\0" * size)
                    refused = 0
                except BlockingIOError:
                    refused += 1
                    time.sleep(0.02)
        os.set_blocking(self.slave, True)
        return filled

    def _read(self):
        while not self._stop:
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
        time.sleep(0.15)  # let the reader take the last bytes
        return status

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
