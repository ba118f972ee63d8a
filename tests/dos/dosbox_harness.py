"""Runs DOS programs in a headless DOSBox and reads back what they did.

A run gets its own folder (mounted as C:), its own DOSBox configuration and
home directory, and its own TCP port for the serial line. RUNNER.COM (our
launcher) starts RINGSIFT.COM as a child, copies video memory at chosen
ticks, types keys into the BIOS keyboard buffer and writes the exit status;
this module decodes that file.
"""

import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

SCREEN_BYTES = 4000
TICKS_PER_SECOND = 1193182 / 65536


def ticks(seconds):
    return int(round(seconds * TICKS_PER_SECOND))


class Screen:
    def __init__(self, kind, tick, mode, row, column, shape, last_row, page, data):
        self.kind = kind
        self.tick = tick
        self.mode = mode
        self.cursor = (row, column)
        self.cursor_shape = shape
        self.rows = last_row + 1 if last_row else 25
        self.page = page
        self.data = data
        self.columns = 40 if mode in (0, 1) else 80

    def char(self, row, column):
        return self.data[((row - 1) * self.columns + column - 1) * 2]

    def attr(self, row, column):
        return self.data[((row - 1) * self.columns + column - 1) * 2 + 1]

    def text(self, row, column=1, count=None):
        if count is None:
            count = self.columns - column + 1
        chars = bytes(self.char(row, c) for c in range(column, column + count))
        return chars.decode("cp437")

    def dump(self):
        lines = []
        for r in range(1, 26):
            lines.append("%2d|%s" % (r, "".join(ch if ch.isprintable() else "." for ch in self.text(r))))
        return "\n".join(lines)


class RunResult:
    def __init__(self):
        self.screens = []
        self.final = None
        self.status = None
        self.end_tick = None
        self.start_failed = None
        self.log = ""
        self.marks = {}
        self.machine = None
        self.speaker = []  # (tick, on) at each change seen from the timer tick
        self.tone_counter = 0  # highest PIT channel 2 count seen while a tone sounded
        self.actions = []  # (kind, tick or None, result) in the order given
        self.uart_before = None  # the port watched: ier, lcr, divisor, mcr, fifo (IIR bits 6-7)
        self.uart_after = None
        self.uart_during = None  # at the tick asked for
        self.child_segment = None  # the child's PSP, when it ended through 4Ch
        self.child_memory = None  # bytes from its PSP to the memory top in it
        self.largest_free = None  # paragraphs, just before the child started
        self.video_before = None  # mode, columns, rows, character height, page
        self.video_after = None
        self.deepest_stack = None  # the lowest offset the child's stack reached (with fill_memory)

    def screen_at(self, tick):
        for s in self.screens:
            if s.tick == tick:
                return s
        raise AssertionError("no snapshot taken at tick %d (the run ended at tick %s)" % (tick, self.end_tick))


def uart_registers(data, at):
    """A port's registers as RUNNER writes them: IER, LCR, divisor, MCR, IIR bits 6-7."""
    ier, lcr, low, high, mcr, fifo = struct.unpack_from("<6B", data, at)
    return {"ier": ier, "lcr": lcr, "divisor": low | high << 8, "mcr": mcr, "fifo": fifo}


def video_state(data, at):
    """The video state as RUNNER writes it; rows from the BIOS's last row (0 before the EGA: 25)."""
    mode, columns, last_row, height, page = struct.unpack_from("<5B", data, at)
    return {"mode": mode, "columns": columns, "rows": last_row + 1 if last_row else 25, "height": height,
            "page": page}


def parse_runner_output(data):
    result = RunResult()
    i = 0
    while i < len(data):
        kind = chr(data[i])
        if kind in "SE":
            tick, mode, row, column, shape, last_row, page = struct.unpack_from("<IBBBHBB", data, i + 1)
            screen = Screen(kind, tick, mode, row, column, shape, last_row, page,
                            data[i + 12:i + 12 + SCREEN_BYTES])
            i += 12 + SCREEN_BYTES
            if kind == "S":
                result.screens.append(screen)
            else:
                result.final = screen
        elif kind == "X":
            result.end_tick, result.status, _how = struct.unpack_from("<IBB", data, i + 1)
            i += 7
        elif kind == "M":
            place, character, tick = struct.unpack_from("<HBI", data, i + 1)
            result.marks[(place // 100, place % 100, character)] = None if tick == 0xFFFFFFFF else tick
            i += 8
        elif kind == "V":
            values = struct.unpack_from("<6I6IBBBBBBH", data, i + 1)
            result.machine = {"vectors_before": values[0:6], "vectors_after": values[6:12],
                              "pic_before": values[12], "pic_after": values[13],
                              "com1_ier": values[14], "com1_mcr": values[15], "keys_left": values[16],
                              "com1_lcr": values[17], "com1_divisor": values[18]}
            i += 1 + 48 + 8
        elif kind == "T":
            result.tone_counter, count = struct.unpack_from("<HB", data, i + 1)
            result.speaker = [struct.unpack_from("<IB", data, i + 4 + 5 * n) for n in range(count)]
            i += 4 + 5 * count
        elif kind == "A":
            action, tick, value = struct.unpack_from("<BIB", data, i + 1)
            result.actions.append((chr(action), None if tick == 0xFFFFFFFF else tick, value))
            i += 7
        elif kind == "U":
            result.uart_before, result.uart_after = uart_registers(data, i + 1), uart_registers(data, i + 7)
            i += 13
        elif kind == "Y":
            result.video_before, result.video_after = video_state(data, i + 1), video_state(data, i + 6)
            i += 11
        elif kind == "Z":
            result.deepest_stack, = struct.unpack_from("<H", data, i + 1)
            i += 3
        elif kind == "W":
            result.uart_during = uart_registers(data, i + 5)
            i += 11
        elif kind == "P":
            segment, top, result.largest_free = struct.unpack_from("<HHH", data, i + 1)
            if segment:
                result.child_segment = segment
                result.child_memory = (top - segment) * 16
            i += 7
        elif kind == "F":
            result.start_failed = data[i + 1]
            i += 2
        else:
            raise AssertionError("RUNNER output is damaged at byte %d" % i)
    return result


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DosBox:
    """One DOSBox session: files in C:, a batch file, a serial line setting."""

    def __init__(self, build_dir, serial="disabled", machine="svga_s3", timeout=60, keyboard=False,
                 serial2="disabled"):
        """keyboard: run under an X server of its own (Xvfb), so that keys
        can be typed into DOSBox's window (type())."""
        self.build_dir = build_dir
        self.keyboard = keyboard
        self.xvfb = None
        self.display = None
        self.window = None
        self.focused = False
        self.folder = tempfile.mkdtemp(prefix="ringsift-dosbox-")
        self.serial = serial
        self.serial2 = serial2
        self.machine = machine
        self.timeout = timeout
        self.log_lines = []
        self.log_event = threading.Condition()
        self.process = None
        for name, path in (("RINGSIFT.COM", os.path.join(build_dir, "RINGSIFT.COM")),
                           ("RUNNER.COM", os.path.join(build_dir, "tests", "dos", "RUNNER.COM")),
                           ("DTRHOLD.COM", os.path.join(build_dir, "tests", "dos", "DTRHOLD.COM")),
                           ("FONTDUMP.COM", os.path.join(build_dir, "tests", "dos", "FONTDUMP.COM")),
                           ("RTTEST.COM", os.path.join(build_dir, "tests", "dos", "RTTEST.COM")),
                           ("VIDTEST.COM", os.path.join(build_dir, "tests", "dos", "VIDTEST.COM"))):
            if not os.path.exists(path):
                raise AssertionError("missing %s (build the DOS targets first)" % path)
            shutil.copy(path, self._c(name))

    def _c(self, name):
        c = os.path.join(self.folder, "c")
        os.makedirs(c, exist_ok=True)
        return os.path.join(c, name)

    def put_file(self, name, data):
        with open(self._c(name), "wb") as f:
            f.write(data)

    def read_file(self, name):
        path = self._c(name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def start(self, batch_lines):
        self.put_file("RUN.BAT", ("@echo off\r\n" + "\r\n".join(batch_lines) + "\r\n").encode("ascii"))
        conf = os.path.join(self.folder, "dosbox.conf")
        with open(conf, "w") as f:
            f.write("[sdl]\noutput=surface\n[dosbox]\nmachine=%s\nmemsize=4\n[cpu]\ncycles=auto\n"
                    "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                    "[serial]\nserial1=%s\nserial2=%s\n"
                    "[autoexec]\nmount c \"%s\"\nc:\ncall RUN.BAT\nexit\n"
                    % (self.machine, self.serial, self.serial2, os.path.join(self.folder, "c")))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=self.folder)
        if self.keyboard:
            self._start_x_server()
            del env["SDL_VIDEODRIVER"]
            env["DISPLAY"] = self.display
        self.started_at = time.monotonic()
        for _ in range(3):
            with self.log_event:
                self.log_lines = []
            self.process = subprocess.Popen(["stdbuf", "-oL", "dosbox", "-conf", conf, "-noconsole"],
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
            self.reader = threading.Thread(target=self._read_log, daemon=True)
            self.reader.start()
            if not self.keyboard or self._window_appears():
                return
            # Now and then, under load, DOSBox finds no X display and ends
            # before it has run anything: start it again.
            self.process.wait()
            self.reader.join(timeout=5)
        raise AssertionError("DOSBox never opened its window; its log:\n%s" % self.log())

    def _window_appears(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.process.poll() is None:
            windows = self._xdotool("search", "--pid", str(self.process.pid)).stdout.split()
            if windows:
                self.window = windows[-1]
                return True
            time.sleep(0.2)
        return False

    def _start_x_server(self):
        # Xvfb picks a free display number itself and tells it on a pipe:
        # another test may hold any fixed one.
        read_end, write_end = os.pipe()
        # -noreset: by default the server resets when its last client leaves
        # (our xdotool checks), and a DOSBox connecting meanwhile is refused.
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number
        # DOSBox gives up at once when the server does not answer.
        deadline = time.monotonic() + 10
        while self._xdotool("getdisplaygeometry").returncode != 0:
            if time.monotonic() > deadline:
                raise AssertionError("Xvfb on %s does not answer" % self.display)
            time.sleep(0.1)

    def _xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True, timeout=20)

    def type(self, *keys):
        """Types the keys (xdotool names, such as "ctrl+c" or "F11") into
        DOSBox's window, through DOSBox's own keyboard."""
        if not self.focused:
            self._xdotool("windowfocus", "--sync", self.window)
            time.sleep(1.0)  # DOSBox takes keys only a moment after its window appears
            self.focused = True
        done = self._xdotool("key", "--window", self.window, *keys)
        if done.returncode != 0:
            raise AssertionError("xdotool could not type %s: %s" % (keys, done.stderr))

    def _read_log(self):
        for raw in self.process.stdout:
            line = raw.decode("latin-1").rstrip("\r\n")
            with self.log_event:
                self.log_lines.append((time.monotonic(), line))
                self.log_event.notify_all()

    def wait_for_log(self, text, timeout):
        """The time at which a DOSBox log line holding text appeared."""
        deadline = time.monotonic() + timeout
        with self.log_event:
            while True:
                for at, line in self.log_lines:
                    if text in line:
                        return at
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise AssertionError("DOSBox never logged %r; its log:\n%s" % (text, self.log()))
                self.log_event.wait(min(left, 0.2))

    def log(self):
        with self.log_event:
            return "\n".join(line for _, line in self.log_lines)

    def finish(self):
        """Waits for DOSBox to end; stops it (SIGTERM) when it takes too long."""
        try:
            self.process.wait(timeout=max(1, self.timeout - (time.monotonic() - self.started_at)))
        except subprocess.TimeoutExpired:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            raise AssertionError("DOSBox did not finish within %d s; stopped it. Log:\n%s"
                                 % (self.timeout, self.log()))
        self.reader.join(timeout=5)

    def runner_result(self, name="OUT.BIN"):
        data = self.read_file(name)
        if data is None:
            raise AssertionError("RUNNER wrote no %s; DOSBox log:\n%s" % (name, self.log()))
        result = parse_runner_output(data)
        result.log = self.log()
        if result.start_failed is not None:
            raise AssertionError("RUNNER could not start the program (DOS error %d)" % result.start_failed)
        if result.status is None:
            raise AssertionError("RUNNER output has no exit status")
        return result

    def cleanup(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait()
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def runner_command(out="OUT.BIN", snapshots=(), keys=(), marks=(), tail="", program="RINGSIFT.COM",
                   break_tick=None, ctrl_c_tick=None, actions=(), memory=None, video_mode=None,
                   no_enhanced_keyboard=False, uart=None, uart_tick=None, com2=False, type_ahead=(),
                   delay=None, fill_memory=False):
    """keys: (tick, code) or (tick, code, when); marks: (row, column, character);
    actions: (kind, tick, when) with kind "B" (INT 1Bh), "C" (INT 23h) or
    "I" (INT 24h), or ("K", tick, code, when); when: None, a cell
    (row, column, character) or "tone" (the speaker sounds).
    memory: paragraphs left free for the child; video_mode: set before it
    starts, a mode or (mode, page, rows);
    com2: COM2 is the port watched, not COM1; uart: that port before the
    child starts, (lcr, divisor, ier, mcr, fcr); uart_tick: when to read it
    while the child runs;
    type_ahead: key words in the keyboard buffer as the child starts;
    delay: ticks to wait before starting it (the ticks count from then);
    fill_memory: fill the free memory first, to see how deep the stack went."""
    def condition(when):
        if when is None:
            return ""
        if when == "tone":
            return ":T"
        return ":%02d%02d:%02X" % when

    words = ["RUNNER.COM", out]
    words += ["S%d" % t for t in snapshots]
    words += ["M%02d%02d:%02X" % m for m in marks]
    if break_tick is not None:
        words.append("B%d" % break_tick)
    if ctrl_c_tick is not None:
        words.append("C%d" % ctrl_c_tick)
    for k in keys:
        words.append("K%d:%04X" % k[:2] + condition(k[2] if len(k) > 2 else None))
    for a in actions:
        if a[0] == "K":
            words.append("K%d:%04X" % (a[1], a[2]) + condition(a[3] if len(a) > 3 else None))
        else:
            words.append("%s%d" % (a[0], a[1]) + condition(a[2] if len(a) > 2 else None))
    if memory is not None:
        words.append("L%d" % memory)
    if isinstance(video_mode, tuple):
        words.append("V%X:%d:%d" % video_mode)
    elif video_mode is not None:
        words.append("V%X" % video_mode)
    if com2:
        words.append("P2")
    words += ["T%04X" % k for k in type_ahead]
    if delay is not None:
        words.append("D%d" % delay)
    if fill_memory:
        words.append("F")
    if no_enhanced_keyboard:
        words.append("N")
    if uart is not None:
        words.append("U%02X:%04X:%02X:%02X:%02X" % uart)
    if uart_tick is not None:
        words.append("W%d" % uart_tick)
    words += ["--", program]
    line = " ".join(words) + ((" " + tail) if tail else "")
    if len(line) - len("RUNNER.COM") > 126:
        raise AssertionError("runner command line too long: %s" % line)
    return line


class ScriptedModem:
    """The far end of a nullmodem line: DOSBox connects to our listener.

    Records every byte ringsift sends with the time it arrived, and sends
    scripted text at times counted from the moment the init string and its
    terminator have arrived."""

    def __init__(self, init=b"ATS0=0 X3 V1\r", every_run=False, answer=b"ATS0=1\r"):
        """every_run: play the script again after each init string (one
        session, several runs), not only after the first."""
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.init = init
        self.answer = answer
        self.every_run = every_run
        self.between = []
        self.received = bytearray()
        self.arrivals = []  # (time, byte)
        self.init_at = None
        self.init_times = []  # when each run's init string arrived
        self.script = []
        self.sent = []  # (time, text)
        self.changed = threading.Condition()
        self.connection = None

    def serial_setting(self):
        return "nullmodem server:127.0.0.1 port:%d transparent:1" % self.port

    def play(self, script, between=()):
        """script: list of (seconds after init, bytes); with every_run, it
        may be a list of such lists, one for each run in turn.
        between: bytes sent while no run holds the port: the first as soon
        as DOSBox has connected, each further one a second after the answer
        string of the run before (the run has ended by then)."""
        self.script = script
        self.between = list(between)
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        self.listener.settimeout(30)
        try:
            self.connection, _ = self.listener.accept()
        except OSError:
            return
        self.connection.settimeout(0.01)
        pending = [(time.monotonic() + 0.2, self.between[0])] if self.between else []  # (when, text)
        inits = 0
        answers = 0
        while True:
            now = time.monotonic()
            while pending and now >= pending[0][0]:
                _, text = pending.pop(0)
                try:
                    self.connection.sendall(text)
                except OSError:
                    return
                self.sent.append((time.monotonic(), text))
            try:
                data = self.connection.recv(4096)
                if not data:
                    return
            except socket.timeout:
                continue
            except OSError:
                return
            with self.changed:
                at = time.monotonic()
                for b in data:
                    self.arrivals.append((at, b))
                self.received += data
                if self.init_at is None and self.received.startswith(self.init):
                    self.init_at = at
                count = bytes(self.received).count(self.init)
                if count > inits and (inits == 0 or self.every_run):
                    pending = sorted(pending + [(at + after, text) for after, text in self.script_for(inits)])
                    self.init_times.append(at)
                inits = count
                count = bytes(self.received).count(self.answer)
                if count > answers and count < len(self.between):
                    pending = sorted(pending + [(at + 1.0, self.between[count])])
                answers = count
                self.changed.notify_all()

    def script_for(self, run):
        if self.script and isinstance(self.script[0], list):
            return sorted(self.script[min(run, len(self.script) - 1)])
        return sorted(self.script)

    def wait_for_init(self, run, timeout):
        """When the init string of the run-th run (from 0) arrived."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while len(self.init_times) <= run:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("run %d never sent its init string; the line carried %r"
                                         % (run + 1, bytes(self.received)))
                self.changed.wait(min(left, 0.2))
            return self.init_times[run]

    def time_of(self, text, occurrence=0):
        """When the last byte of the first (or a later) occurrence of text arrived."""
        index = -1
        for _ in range(occurrence + 1):
            index = bytes(self.received).find(text, index + 1)
            if index < 0:
                return None
        return self.arrivals[index + len(text) - 1][0]

    def close(self):
        for s in (self.connection, self.listener):
            if s is not None:
                try:
                    s.close()
                except OSError:
                    pass
