"""Memory of the Linux ringsift beside other programs on a serial line, in one
run on one machine, and the size of its stripped program file.

    python3 bench/footprint.py BUILD_DIR [--seconds 5] [--ringsift PATH] [--detail]

Each program watches a line of its own from ringsift-modem for a few
seconds (ringsift through a ring window, so that every part of the watch
has run), then its figures are read from /proc: peak RSS (VmHWM), RSS now,
and how the RSS splits into the program's own file, the C++ runtime (libstdc++
and libgcc_s), the C library, terminfo, the dynamic loader, the heap, the
stack and other anonymous memory (from /proc/PID/smaps). The peers:

    ringsift, screen    in an 80 x 25 pseudo-terminal, the status screen shown
    ringsift, no screen standard input and output no terminal; the log on stderr
    picocom             picocom -q on the same kind of line, in a terminal
    poll()              a minimal C program: open the line, poll() it for ever

A benchmark, not a test: it prints numbers and judges nothing. BUILD_DIR is
best a Release build (the figures are of the file users install).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "posix"))
from harness import Modem, Terminal  # noqa: E402

POLL_PROGRAM = r"""
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
int main(int argc, char** argv) {
  int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 1;
  struct pollfd p = {fd, POLLIN, 0};
  char buffer[256];
  for (;;) {
    if (poll(&p, 1, -1) > 0 && read(fd, buffer, sizeof buffer) <= 0) usleep(10000);
  }
}
"""

GROUPS = (("program", None), ("libstdc++/libgcc", ("libstdc++", "libgcc_s")),
          ("libc", ("libc.so", "libc-")), ("terminfo", ("libtinfo", "libncurses")),
          ("loader", ("ld-linux",)), ("heap", ("[heap]",)), ("stack", ("[stack]",)))


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rss_by_mapping(pid, program):
    """KiB of RSS for each group of GROUPS, and 'other' for the rest."""
    totals = dict.fromkeys([g for g, _ in GROUPS] + ["other"], 0)
    name = None
    with open("/proc/%d/smaps" % pid) as smaps:
        for line in smaps:
            fields = line.split()
            if not fields:
                continue
            if "-" in fields[0] and len(fields) >= 5 and not fields[0].endswith(":"):
                path = fields[5] if len(fields) > 5 else ""
                name = "other"
                if program and os.path.basename(path) == os.path.basename(program):
                    name = "program"
                for group, needles in GROUPS[1:]:
                    if any(n in path for n in needles):
                        name = group
            elif fields[0] == "Rss:":
                totals[name] += int(fields[1])
    return totals


class Peer:
    def __init__(self, title, program, start):
        self.title, self.program, self.start = title, program, start


def measure(peer, modem_binary, seconds, lock_dir):
    with Modem(modem_binary) as modem:
        env = modem.env(lock_dir)
        proc, closer = peer.start(modem, env)
        try:
            if peer.title.startswith("ringsift"):
                modem.wait_for(r"command ATS0=0 X3 V1")
                time.sleep(0.5)
                modem.send("call rings=1 on=1 off=60")  # the ring window: every part has run
            time.sleep(seconds)
            pid = proc.pid
            return (status_kib(pid, "VmHWM"), status_kib(pid, "VmRSS"),
                    rss_by_mapping(pid, peer.program))
        finally:
            closer()


def in_terminal(argv_of):
    def start(modem, env):
        term = Terminal(argv_of(modem), env=env)
        return term.proc, term.close
    return start


def without_terminal(argv_of):
    def start(modem, env):
        proc = subprocess.Popen(argv_of(modem), env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def close():
            proc.kill()
            proc.wait()
        return proc, close
    return start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--ringsift", help="the binary to measure (default: the build's)")
    options = parser.parse_args()
    ringsift = options.ringsift or os.path.join(options.build, "src/platform/posix/ringsift")
    modem = os.path.join(options.build, "tools/ringsift-modem/ringsift-modem")
    work = tempfile.mkdtemp()
    try:
        lock_dir = os.path.join(work, "lock")
        os.mkdir(lock_dir, 0o1777)
        stripped = os.path.join(work, "ringsift")
        shutil.copy2(ringsift, stripped)
        subprocess.run(["strip", stripped], check=True)
        poll = os.path.join(work, "poll")
        with open(poll + ".c", "w") as f:
            f.write(POLL_PROGRAM)
        subprocess.run(["cc", "-O2", "-o", poll, poll + ".c"], check=True)

        peers = [Peer("ringsift, screen", stripped, in_terminal(lambda m: [stripped, "R:30"])),
                 Peer("ringsift, no screen", stripped,
                      without_terminal(lambda m: [stripped, "R:30"]))]
        if shutil.which("picocom"):
            peers.append(Peer("picocom", "picocom",
                              in_terminal(lambda m: ["picocom", "-q", m.device])))
        peers.append(Peer("poll()", poll, without_terminal(lambda m: [poll, m.device])))

        print("stripped %s: %d bytes" % (os.path.basename(ringsift), os.path.getsize(stripped)))
        columns = [g for g, _ in GROUPS] + ["other"]
        print("%-20s %8s %8s  | RSS KiB by mapping: %s"
              % ("program", "peak KiB", "RSS KiB", " ".join("%s" % c for c in columns)))
        for peer in peers:
            peak, rss, parts = measure(peer, modem, options.seconds, lock_dir)
            print("%-20s %8d %8d  | %s" % (peer.title, peak, rss,
                                           " ".join("%s=%d" % (c, parts[c]) for c in columns)),
                  flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
