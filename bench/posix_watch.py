"""Figures of the Linux ringsift in a pseudo-terminal against ringsift-modem.

    python3 bench/posix_watch.py BUILD_DIR [--seconds 10] [--repeats 3] [--ringsift PATH]
                                           [--counter perf|strace]
                                           [--floors-only | --start-up-only]

For each phase of the watch it prints the wake-ups a second (voluntary
context switches of the process), the system calls a second (perf's
raw_syscalls tracepoint where perf works, else strace -c), the CPU share
(from /proc/PID/schedstat, in nanoseconds) and the bytes a second sent to
the terminal:

    watching     waiting for a first ring, nothing happens
    ring window  counting down, no text arrives
    hold-off     counting down while the call rings on (modem text arrives)
    key waiting  a key pressed during the ring window, left unread
    300 x 100    the ring-window countdown in a terminal of 300 x 100

then the delay from a RING line to the ring window on the screen, from a key
press to the end of the process, and peak memory. --ringsift runs another
binary (an older build, for a before/after figure). A benchmark, not a test:
it prints numbers and judges nothing.

Then each figure beside its floor, measured in the same span of one run
(min/median/max of --repeats): a countdown's CPU beside a minimal countdown
program (bench/floors/countdown.c: "##.##" drawn each tick, one write and
one ppoll()); a hold-off with text arriving beside an idle one, with a
screen and without; the ring window and the hold-off without a screen
beside a minimal poll() program (bench/floors/poll_wait.c); and the time
from the spawn to the first full screen beside picocom's and a minimal
program's that opens the line and writes one screen
(bench/floors/first_screen.c). --floors-only prints just these,
--start-up-only just the last.
"""

import argparse
import fcntl
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import struct
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "posix"))
from harness import Modem, Terminal  # noqa: E402

FLOORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "floors")

RIGHT = "\u25ba"
TICK = 65536 / 1193182


def cpu_nanoseconds(pid):
    with open("/proc/%d/schedstat" % pid) as stat:
        return int(stat.read().split()[0])


def wakeups(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class SyscallCounter:
    """Counts the system calls of a process over a span, without stopping it
    where perf works; strace (which stops it at every call) otherwise."""

    def __init__(self, method=None):
        self.method = method
        if method:
            return
        if shutil.which("perf") and self._perf_works():
            self.method = "perf"
        elif shutil.which("strace"):
            self.method = "strace"

    @staticmethod
    def _perf_works():
        probe = subprocess.Popen(["sleep", "1"])
        try:
            out = subprocess.run(["perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter", "-p",
                                  str(probe.pid), "--", "sleep", "0.1"],
                                 capture_output=True, text=True, timeout=10)
            return out.returncode == 0 and "raw_syscalls" in out.stderr
        except (OSError, subprocess.TimeoutExpired):
            return False
        finally:
            probe.kill()
            probe.wait()

    def count(self, pid, seconds):
        """(system calls in the span, the three most frequent as text)."""
        if self.method == "perf":
            out = subprocess.run(["perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter", "-p",
                                  str(pid), "--", "sleep", str(seconds)],
                                 capture_output=True, text=True).stderr
            for line in out.splitlines():
                fields = line.split(",")
                if "raw_syscalls:sys_enter" in line and fields[0].strip().isdigit():
                    return int(fields[0]), ""
            return 0, ""
        if self.method == "strace":
            with tempfile.NamedTemporaryFile("r") as report:
                tracer = subprocess.Popen(["strace", "-c", "-o", report.name, "-p", str(pid)],
                                          stderr=subprocess.DEVNULL)
                time.sleep(seconds)
                tracer.send_signal(signal.SIGINT)
                tracer.wait(10)
                return self._parse_strace(report.read())
        return None, ""

    @staticmethod
    def _parse_strace(text):
        """strace -c's table: % time, seconds, usecs/call, calls, [errors], name."""
        total, calls = 0, []
        for line in text.splitlines():
            fields = line.split()
            if len(fields) < 5 or not fields[0].replace(".", "").isdigit():
                continue
            if fields[-1] == "total":
                total = int(fields[3])
            else:
                calls.append((int(fields[3]), fields[-1]))
        calls.sort(reverse=True)
        return total, " ".join("%s %d" % (n, c) for c, n in calls[:3])


class Session:
    def __init__(self, binary, modem_binary, args, columns=80, rows=25):
        self.lock_dir = tempfile.TemporaryDirectory()
        self.modem = Modem(modem_binary)
        self.term = Terminal([binary, *args], env=self.modem.env(self.lock_dir.name),
                             columns=columns, rows=rows)
        self.pid = self.term.proc.pid
        self.modem.wait_for(r"command ATS0=0 X3 V1")
        self.term.wait_until(lambda: self.term.row(21)[26] == RIGHT, 10, "the watch")
        time.sleep(0.7)  # the echo of the init string is read and ignored

    def ring_window(self):
        self.modem.send("call rings=1 on=1 off=60")
        self.modem.wait_for(r"ring 1")
        rang = time.monotonic()
        shown = wait_for_cells(lambda: self.term.row(22)[19] == RIGHT)
        time.sleep(0.5)
        return shown - rang

    def close(self):
        self.term.close()
        self.modem.close()
        self.lock_dir.cleanup()


def wait_for_cells(condition, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return time.monotonic()
        time.sleep(0.001)
    raise RuntimeError("the screen never changed")


def measure(session, counter, seconds, what):
    """Prints one phase's figures: a span without tracing for wake-ups, CPU
    and bytes, then a span of counted system calls."""
    pid = session.pid
    cpu0, wake0, wall0, bytes0 = (cpu_nanoseconds(pid), wakeups(pid), time.monotonic(),
                                  session.term.bytes_written())
    time.sleep(seconds)
    cpu1, wake1, wall1, bytes1 = (cpu_nanoseconds(pid), wakeups(pid), time.monotonic(),
                                  session.term.bytes_written())
    span = wall1 - wall0
    calls, top = counter.count(pid, seconds)
    calls_text = "%7.1f" % (calls / seconds) if calls is not None else "      ?"
    print("%-12s %8.1f %s %8.3f %% %8.1f   %s"
          % (what, (wake1 - wake0) / span, calls_text, 100 * (cpu1 - cpu0) / 1e9 / span,
             (bytes1 - bytes0) / span, top), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10.0, help="length of each span")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--ringsift", help="the binary to measure (default: the build's)")
    parser.add_argument("--counter", choices=("perf", "strace"),
                        help="how to count system calls (strace also names the commonest)")
    parser.add_argument("--floors-only", action="store_true",
                        help="only the figures beside their floors")
    parser.add_argument("--start-up-only", action="store_true",
                        help="only the start-up beside picocom's and the floor's")
    options = parser.parse_args()
    binary = options.ringsift or os.path.join(options.build, "src/platform/posix/ringsift")
    modem = os.path.join(options.build, "tools/ringsift-modem/ringsift-modem")
    counter = SyscallCounter(options.counter)
    span = options.seconds

    if options.start_up_only:
        with tempfile.TemporaryDirectory() as folder:
            start_up_beside_picocom(binary, build_floors(folder), options.repeats)
        return
    print("system calls counted by %s; each span %.0f s" % (counter.method or "nothing", span))
    if not options.floors_only:
        phase_figures(binary, modem, counter, span, options.repeats)
    beside_the_floors(binary, modem, span, options.repeats)


def phase_figures(binary, modem, counter, span, repeats):
    print("%-12s %8s %7s %10s %8s" % ("phase", "wakeup/s", "call/s", "CPU", "bytes/s"))

    s = Session(binary, modem, ["R:30"])
    measure(s, counter, span, "watching")
    first_delay = s.ring_window()
    measure(s, counter, span, "ring window")
    print("peak memory (VmHWM): %d KiB" % peak_kib(s.pid))
    s.close()

    # A ring every 3 s: the second opens the hold-off, the rest arrive during it.
    s = Session(binary, modem, ["R:6", "W:60"])
    s.modem.send("call rings=30 on=0.5 off=2.5")
    s.term.wait_until(lambda: s.term.row(23)[17] == RIGHT, 15, "the hold-off")
    time.sleep(0.5)
    measure(s, counter, span, "hold-off")
    s.close()

    s = Session(binary, modem, ["R:30"])
    s.ring_window()
    s.term.press(b"k")
    time.sleep(0.2)
    measure(s, counter, span, "key waiting")
    s.close()

    s = Session(binary, modem, ["R:30"], columns=300, rows=100)
    s.ring_window()
    measure(s, counter, span, "300 x 100")
    s.close()

    delays = [first_delay]
    exits = []
    for _ in range(repeats):
        s = Session(binary, modem, ["R:6"])
        delays.append(s.ring_window())
        s.close()
        s = Session(binary, modem, [])
        pressed = time.monotonic()
        s.term.press(b"x")
        s.term.proc.wait(10)
        exits.append(time.monotonic() - pressed)
        s.close()
    print("RING line to ring window shown: median %.3f s, max %.3f s over %d "
          "(0.5 s settle + at most one tick = %.3f s)"
          % (statistics.median(delays), max(delays), len(delays), 0.5 + TICK))
    print("key press to process end: median %.3f s, max %.3f s over %d "
          "(includes the hand-over: two tones of one tick 0.2 s apart)"
          % (statistics.median(exits), max(exits), len(exits)))


# --- each figure beside its floor, in one run --------------------------------

class Span:
    """The CPU time (schedstat, ns) and wake-ups (voluntary context switches)
    of processes over one stretch of time, all read at the same moments."""

    def __init__(self, *pids):
        self.pids = pids
        self.began = time.monotonic()
        self.cpu = [cpu_nanoseconds(p) for p in pids]
        self.woken = [wakeups(p) for p in pids]

    def end(self):
        took = time.monotonic() - self.began
        cpu = [(cpu_nanoseconds(p) - c) / took for p, c in zip(self.pids, self.cpu)]
        woken = [(wakeups(p) - w) / took for p, w in zip(self.pids, self.woken)]
        return cpu, woken  # ns of CPU a second, wake-ups a second


def spread(values, form="%.2f"):
    values = sorted(values)
    return "/".join(form % v for v in (values[0], statistics.median(values), values[-1]))


def build_floors(folder):
    built = {}
    for name in ("countdown", "poll_wait", "first_screen"):
        out = os.path.join(folder, name)
        subprocess.run(["cc", "-O2", "-o", out, os.path.join(FLOORS, name + ".c")], check=True)
        built[name] = out
    return built


class OwnLine:
    """A pseudo-terminal line this benchmark drives as the modem."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.device = os.ttyname(slave)
        os.close(slave)
        os.set_blocking(self.master, False)

    def send(self, data):
        try:
            return os.write(self.master, data)
        except (BlockingIOError, OSError):
            return 0

    def drain(self):
        try:
            while os.read(self.master, 65536):
                pass
        except OSError:
            pass

    def close(self):
        os.close(self.master)


def ringsift_on(binary, line, words, lock_dir, screen, log):
    """ringsift on our own line, in an 80 x 25 terminal or without a screen
    (standard output /dev/null), its events in `log`."""
    env = dict(os.environ, RINGSIFT_COM1=line.device, RINGSIFT_LOCK_DIR=lock_dir)
    argv = [binary, *words, "--log=" + log]
    if screen:
        return Terminal(argv, env=env), None
    return None, subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_for_event(log, event, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(log):
            with open(log) as events:
                if event in events.read():
                    return
        time.sleep(0.02)
    raise RuntimeError("no %s in %s" % (event, log))


def into_the_hold_off(line, log):
    line.send(b"\r\nRING\r\n")
    wait_for_event(log, "ring-window-opened")
    line.send(b"\r\nRING\r\n")
    wait_for_event(log, "hold-off-started")
    time.sleep(0.6)


def countdown_beside_its_floor(binary, modem, floors, span, repeats):
    """The ring window's countdown on the screen and the floor's, in the
    same span: CPU a tick, wake-ups a second."""
    ratios, ours, floor, woken = [], [], [], []
    for _ in range(repeats):
        s = Session(binary, modem, ["R:30"])
        s.ring_window()
        with Terminal([floors["countdown"], str(span + 5)]) as f:
            time.sleep(0.5)
            measured = Span(s.pid, f.proc.pid)
            time.sleep(span)
            (cpu_ours, cpu_floor), (woken_ours, woken_floor) = measured.end()
        s.close()
        ours.append(cpu_ours / 1000 / (1 / TICK))
        floor.append(cpu_floor / 1000 / (1 / TICK))
        ratios.append(cpu_ours / cpu_floor)
        woken.append((woken_ours, woken_floor))
    print("countdown on the screen: ringsift %s us a tick, %s wake-ups/s; floor %s us a tick, "
          "%s wake-ups/s; CPU ringsift / floor %s"
          % (spread(ours, "%.1f"), spread([w for w, _ in woken], "%.1f"), spread(floor, "%.1f"),
             spread([w for _, w in woken], "%.1f"), spread(ratios)), flush=True)


def hold_off_with_text_beside_an_idle_one(binary, span, repeats, screen):
    """Two hold-offs side by side, one with 240 bytes a second arriving in
    single bytes: the one with text beside the idle one."""
    cpu, woken = [], []
    for _ in range(repeats):
        with tempfile.TemporaryDirectory(dir="/dev/shm") as folder:
            lines, runs = [OwnLine(), OwnLine()], []
            for k, line in enumerate(lines):
                runs.append(ringsift_on(binary, line, ["R:10", "W:60"], folder, screen,
                                        os.path.join(folder, "events%d.log" % k)))
            for k, line in enumerate(lines):
                wait_for_event(os.path.join(folder, "events%d.log" % k), "watching")
            for k, line in enumerate(lines):
                into_the_hold_off(line, os.path.join(folder, "events%d.log" % k))
            pids = [term.proc.pid if term else proc.pid for term, proc in runs]
            measured = Span(*pids)
            began = time.monotonic()
            while time.monotonic() - began < span:
                lines[1].send(b".")
                time.sleep(1 / 240)
            (cpu_idle, cpu_text), (woken_idle, woken_text) = measured.end()
            for term, proc in runs:
                if term:
                    term.close()
                else:
                    proc.kill()
                    proc.wait()
            for line in lines:
                line.close()
        cpu.append((cpu_idle / 1000, cpu_text / 1000))
        woken.append((woken_idle, woken_text))
    ratios = [t / i for i, t in cpu if i > 0]
    print("hold-off %s: wake-ups/s idle %s, with 240 B/s %s; CPU us/s idle %s, with text %s%s"
          % ("on the screen" if screen else "without a screen",
             spread([w for w, _ in woken], "%.1f"), spread([t for _, t in woken], "%.1f"),
             spread([i for i, _ in cpu], "%.1f"), spread([t for _, t in cpu], "%.1f"),
             "; with text / idle %s" % spread(ratios) if ratios else ""), flush=True)


def no_screen_countdown_beside_poll(binary, floors, span, repeats):
    """The ring window without a screen beside a poll() that waits on a
    line of its own: wake-ups and CPU a second."""
    ours, floor = [], []
    for _ in range(repeats):
        with tempfile.TemporaryDirectory(dir="/dev/shm") as folder:
            line, other = OwnLine(), OwnLine()
            log = os.path.join(folder, "events.log")
            _, proc = ringsift_on(binary, line, ["R:30"], folder, False, log)
            waiter = subprocess.Popen([floors["poll_wait"], other.device], stdin=subprocess.PIPE)
            wait_for_event(log, "watching")
            line.send(b"\r\nRING\r\n")
            wait_for_event(log, "ring-window-opened")
            time.sleep(0.3)
            measured = Span(proc.pid, waiter.pid)
            time.sleep(span)
            (cpu_ours, cpu_floor), (woken_ours, woken_floor) = measured.end()
            proc.kill()
            proc.wait()
            waiter.kill()
            waiter.wait()
            line.close()
            other.close()
        ours.append((woken_ours, cpu_ours / 1000))
        floor.append((woken_floor, cpu_floor / 1000))
    print("ring window without a screen: ringsift %s wake-ups/s, %s us CPU/s; poll() floor %s "
          "wake-ups/s, %s us CPU/s" % (spread([w for w, _ in ours], "%.1f"),
                                       spread([c for _, c in ours], "%.1f"),
                                       spread([w for w, _ in floor], "%.1f"),
                                       spread([c for _, c in floor], "%.1f")), flush=True)


def time_to_first_screen(argv, marker, env, line):
    """From the spawn to the moment the terminal has the marker."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    began = time.monotonic()
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                            start_new_session=True)
    seen, took = b"", None
    while took is None and time.monotonic() - began < 5:
        if select.select([master], [], [], 0.5)[0]:
            seen += os.read(master, 65536)
            if marker in seen:
                took = time.monotonic() - began
    proc.kill()
    proc.wait()
    os.close(master)
    os.close(slave)
    line.drain()
    return took


def start_up_beside_picocom(binary, floors, repeats):
    """Spawn to the first full screen: ringsift's (the frame with the watch
    marks), picocom's ("Terminal ready") and the floor's, taken in turn.
    The lock directory is a tmpfs, as /run/lock is."""
    line = OwnLine()
    picocom = shutil.which("picocom")
    with tempfile.TemporaryDirectory(dir="/dev/shm") as lock_dir:
        env = dict(os.environ, TERM="xterm-256color", RINGSIFT_COM1=line.device,
                   RINGSIFT_LOCK_DIR=lock_dir, LANG="C.UTF-8")
        taken = {"ringsift": [], "picocom": [], "floor": []}
        for _ in range(max(repeats, 3) * 7):
            taken["ringsift"].append(time_to_first_screen([binary], RIGHT.encode(), env, line))
            if picocom:
                taken["picocom"].append(time_to_first_screen(
                    [picocom, "-b", "2400", line.device], b"Terminal ready", env, line))
            taken["floor"].append(time_to_first_screen(
                [floors["first_screen"], line.device], RIGHT.encode(), env, line))
    line.close()
    ms = {k: [t * 1000 for t in v if t] for k, v in taken.items()}
    figures = ", ".join("%s %s ms" % (k, spread(v)) for k, v in ms.items() if v)
    ratio = ("; ringsift / picocom (medians) %.2f" % (statistics.median(ms["ringsift"]) /
                                                      statistics.median(ms["picocom"]))
             if ms["picocom"] else "")
    print("spawn to first full screen over %d each: %s%s" % (len(ms["ringsift"]), figures, ratio),
          flush=True)


def beside_the_floors(binary, modem, span, repeats):
    with tempfile.TemporaryDirectory() as folder:
        floors = build_floors(folder)
        print("beside the floors (min/median/max of %d; spans of %.0f s):" % (repeats, span))
        countdown_beside_its_floor(binary, modem, floors, span, repeats)
        hold_off_with_text_beside_an_idle_one(binary, span, repeats, screen=True)
        hold_off_with_text_beside_an_idle_one(binary, span, repeats, screen=False)
        no_screen_countdown_beside_poll(binary, floors, span, repeats)
        start_up_beside_picocom(binary, floors, repeats)


if __name__ == "__main__":
    main()
