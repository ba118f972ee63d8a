"""Figures of the Linux ringsift in a pseudo-terminal against ringsift-modem.

    python3 bench/posix_watch.py BUILD_DIR [--seconds 10] [--repeats 3] [--ringsift PATH]
                                           [--counter perf|strace]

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
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "posix"))
from harness import Modem, Terminal  # noqa: E402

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
    options = parser.parse_args()
    binary = options.ringsift or os.path.join(options.build, "src/platform/posix/ringsift")
    modem = os.path.join(options.build, "tools/ringsift-modem/ringsift-modem")
    counter = SyscallCounter(options.counter)
    span = options.seconds

    print("system calls counted by %s; each span %.0f s" % (counter.method or "nothing", span))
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
    for _ in range(options.repeats):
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


if __name__ == "__main__":
    main()
