"""Figures of the Linux ringsift in a pseudo-terminal against ringsift-modem.

    python3 bench/posix_watch.py BUILD_DIR [--watch-seconds 30] [--repeats 3]

Prints: CPU used while watching, bytes sent to the terminal per second while
a countdown runs, the delay from a RING line to the ring window on the
screen, the delay from a key press to the end of the process, peak memory.
A benchmark, not a test: it prints numbers and judges nothing.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "posix"))
from harness import Modem, Terminal  # noqa: E402

RIGHT = "\u25ba"
TICK = 65536 / 1193182


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class Session:
    def __init__(self, build, args):
        self.lock_dir = tempfile.TemporaryDirectory()
        self.modem = Modem(os.path.join(build, "tools/ringsift-modem/ringsift-modem"))
        self.term = Terminal([os.path.join(build, "src/platform/posix/ringsift"), *args],
                             env=self.modem.env(self.lock_dir.name))
        self.modem.wait_for(r"command ATS0=0 X3 V1")
        self.term.wait_until(lambda: self.term.row(21)[26] == RIGHT, 10, "the watch")
        time.sleep(0.7)  # the echo of the init string is read and ignored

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--watch-seconds", type=float, default=30.0)
    parser.add_argument("--repeats", type=int, default=3)
    options = parser.parse_args()

    # 1. Watching, no call: CPU and peak memory.
    s = Session(options.build, ["R:30"])
    pid = s.term.proc.pid
    cpu0, wall0, bytes0 = cpu_seconds(pid), time.monotonic(), s.term.bytes_written()
    time.sleep(options.watch_seconds)
    cpu1, wall1, bytes1 = cpu_seconds(pid), time.monotonic(), s.term.bytes_written()
    print("watching %.0f s: CPU %.3f s = %.2f %% of one core (target < 1 %%); %d bytes to the terminal"
          % (wall1 - wall0, cpu1 - cpu0, 100 * (cpu1 - cpu0) / (wall1 - wall0), bytes1 - bytes0))

    # 2. A ring: delay to the ring window, then bytes and CPU while it counts down.
    s.modem.send("call rings=1 on=1 off=60")
    s.modem.wait_for(r"ring 1")
    rang = time.monotonic()
    shown = wait_for_cells(lambda: s.term.row(22)[19] == RIGHT)
    first_delay = shown - rang
    time.sleep(0.5)
    cpu0, wall0, bytes0 = cpu_seconds(pid), time.monotonic(), s.term.bytes_written()
    time.sleep(10.0)
    cpu1, wall1, bytes1 = cpu_seconds(pid), time.monotonic(), s.term.bytes_written()
    print("ring-window countdown %.0f s: %.0f bytes/s to the terminal (target < 2048); CPU %.2f %%"
          % (wall1 - wall0, (bytes1 - bytes0) / (wall1 - wall0), 100 * (cpu1 - cpu0) / (wall1 - wall0)))
    print("peak memory (VmHWM): %d KiB (target < 4096)" % peak_kib(pid))
    s.close()

    # 3. RING line to ring window, repeated; key press to the end of the process.
    delays = [first_delay]
    exits = []
    for _ in range(options.repeats):
        s = Session(options.build, ["R:6"])
        s.modem.send("call rings=1 on=1 off=60")
        s.modem.wait_for(r"ring 1")
        rang = time.monotonic()
        delays.append(wait_for_cells(lambda: s.term.row(22)[19] == RIGHT) - rang)
        s.close()
        s = Session(options.build, [])
        pressed = time.monotonic()
        s.term.press(b"x")
        s.term.proc.wait(10)
        exits.append(time.monotonic() - pressed)
        s.close()
    print("RING line to ring window shown: median %.3f s, max %.3f s over %d "
          "(target: 0.5 s settle + at most one tick = %.3f s)"
          % (statistics.median(delays), max(delays), len(delays), 0.5 + TICK))
    print("key press to process end: median %.3f s, max %.3f s over %d "
          "(includes the hand-over: two tones of one tick 0.2 s apart)"
          % (statistics.median(exits), max(exits), len(exits)))


if __name__ == "__main__":
    main()
