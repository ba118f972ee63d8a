"""How fast the event log grows while the modem never stops talking.

    python3 bench/log_growth.py BUILD_DIR [--seconds 180] [--ringsift PATH]

ringsift runs without a screen (standard output no terminal), with --log,
on a pseudo-terminal that this script serves as the modem: it replies OK to
the init string, then sends text without pause at 2400 bit/s (240
characters a second) for the span, in two kinds at once, each to a ringsift
of its own:

    lines   modem messages, one after another (NO CARRIER, BUSY 17, ...)
    noise   random bytes, control codes and all, with line ends now and then

For each it prints the bytes the --log file grew by and the write() calls
of the process (from /proc/PID/io; without a screen the log's lines are all
it writes: each goes to the file and to standard error), as measured and as
per hour. --ringsift runs another binary (an older build, for a before and
after figure). The log is bounded per minute, so spans shorter than a few
minutes overstate the hourly figures. A benchmark, not a test: it prints
numbers and judges nothing.
"""

import argparse
import os
import random
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time

RATE = 240  # characters a second at 2400 bit/s


def text_of(kind, n, seed):
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < n:
        if kind == "lines":
            out += rng.choice([b"\r\nNO CARRIER\r\n", b"\r\nBUSY %d\r\n" % rng.randrange(100),
                               b"\r\nNO DIALTONE\r\n", b"\r\nCONNECT 2400\r\n"])
        else:
            chunk = bytes(rng.randrange(256) for _ in range(rng.randrange(20, 120)))
            out += chunk.replace(b"RING", b"RIN_") + b"\r\n"
    return bytes(out[:n])


def writes(pid):
    with open("/proc/%d/io" % pid) as io:
        for line in io:
            if line.startswith("syscw:"):
                return int(line.split()[1])
    return 0


class Talk:
    """One ringsift, and the modem that never stops talking to it."""

    def __init__(self, binary, kind, directory):
        self.kind = kind
        self.master, slave = os.openpty()
        device = os.ttyname(slave)
        os.close(slave)
        self.log = os.path.join(directory, kind + ".log")
        lock_dir = os.path.join(directory, kind + "-locks")
        os.mkdir(lock_dir)
        env = dict(os.environ, RINGSIFT_COM1=device, RINGSIFT_LOCK_DIR=lock_dir)
        self.errors = open(os.path.join(directory, kind + ".stderr"), "wb")
        self.proc = subprocess.Popen([binary, "--log=" + self.log], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.errors)
        got = b""
        deadline = time.monotonic() + 10
        while b"\r" not in got and time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.1)[0]:
                try:
                    got += os.read(self.master, 4096)
                except OSError:
                    time.sleep(0.05)
        os.write(self.master, b"\r\nOK\r\n")
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.talk, daemon=True)
        self.thread.start()

    def talk(self):
        text = text_of(self.kind, RATE * 3600, 1)
        at = 0
        began = time.monotonic()
        while not self.stop.is_set():
            due = int((time.monotonic() - began) * RATE)
            if due > at:
                os.write(self.master, text[at % len(text):at % len(text) + (due - at)])
                at = due
            while select.select([self.master], [], [], 0)[0]:  # what ringsift sends: nothing
                os.read(self.master, 4096)
            time.sleep(0.02)

    def figures(self):
        return os.path.getsize(self.log), writes(self.proc.pid)

    def close(self):
        self.stop.set()
        self.thread.join(2)
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(10)
        self.errors.close()
        os.close(self.master)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=180.0, help="length of the span")
    parser.add_argument("--ringsift", help="the binary to measure (default: the build's)")
    options = parser.parse_args()
    binary = options.ringsift or os.path.join(options.build, "src/platform/posix/ringsift")
    with tempfile.TemporaryDirectory() as directory:
        talks = [Talk(binary, kind, directory) for kind in ("lines", "noise")]
        time.sleep(3.0)  # the start, the reply, the first read
        before = [t.figures() for t in talks]
        began = time.monotonic()
        time.sleep(options.seconds)
        span = time.monotonic() - began
        after = [t.figures() for t in talks]
        for t in talks:
            t.close()
    print("a modem that never stops talking, %d characters a second, for %.0f s:" % (RATE, span))
    print("%-6s %12s %12s %14s %14s" % ("text", "log bytes", "write()s", "bytes/hour",
                                        "write()s/hour"))
    for t, (b0, w0), (b1, w1) in zip(talks, before, after):
        grown, written = b1 - b0, w1 - w0
        print("%-6s %12d %12d %14.0f %14.0f" % (t.kind, grown, written, grown * 3600 / span,
                                                  written * 3600 / span))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
