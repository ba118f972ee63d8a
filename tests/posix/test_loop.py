"""ringsift-loop: its decisions for each status of ringsift (with a stand-in
ringsift that ends as told), and the whole loop end to end against
ringsift-modem with a stand-in host program that records what it saw."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

from harness import Modem, Paths

PATHS = Paths()
LOOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "service",
                    "ringsift-loop")

# A ringsift that notes its arguments and ends with the next status of its
# list; with the list used up it waits like a watch until a signal ends it.
STAND_IN = textwrap.dedent("""\
    #!/bin/sh
    dir=$(dirname "$0")
    echo "$*" >>"$dir/runs"
    status=$(head -n 1 "$dir/statuses")
    sed -i 1d "$dir/statuses"
    if [ -z "$status" ]; then
      trap 'exit 143' TERM
      trap 'exit 130' INT
      while :; do sleep 0.05; done
    fi
    exit "$status"
    """)

# A host program that records its arguments and what the modem says on the
# port until it reports the connection.
HOST = textwrap.dedent("""\
    import os, sys, termios, time, tty
    record, device = sys.argv[1], sys.argv[-1]
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    seen = b""
    deadline = time.monotonic() + 20
    while b"CONNECT" not in seen and time.monotonic() < deadline:
        import select
        if select.select([fd], [], [], 0.2)[0]:
            seen += os.read(fd, 1024)
    with open(record, "w") as f:
        f.write(repr(sys.argv[1:]) + "\\n" + seen.decode("ascii", "replace"))
    os.close(fd)
    """)


class Loop:
    def __init__(self, test, args, env=None):
        env = env if env is not None else dict(os.environ, RINGSIFT="true")
        self.proc = subprocess.Popen(["sh", LOOP, *args], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=env, start_new_session=True)
        test.addCleanup(self.close)

    def finish(self, timeout):
        out, err = self.proc.communicate(timeout=timeout)
        return self.proc.returncode, out.decode(), err.decode()

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()


class Decisions(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.ringsift = os.path.join(self.dir, "ringsift")
        with open(self.ringsift, "w") as f:
            f.write(STAND_IN)
        os.chmod(self.ringsift, 0o755)
        self.host_record = os.path.join(self.dir, "host")

    def loop(self, statuses, host_status=0):
        with open(os.path.join(self.dir, "statuses"), "w") as f:
            f.write("".join("%d\n" % s for s in statuses))
        host = ["sh", "-c", 'echo "$*" >>%s; exit %d' % (self.host_record, host_status), "host",
                "--flag"]
        env = dict(os.environ, RINGSIFT=self.ringsift)
        return Loop(self, ["-r", "0", "/dev/ttyTEST", "R:8", "--log=/tmp/x y", "--", *host], env)

    def runs(self):
        with open(os.path.join(self.dir, "runs")) as f:
            return f.read().splitlines()

    def hosts(self):
        if not os.path.exists(self.host_record):
            return []
        with open(self.host_record) as f:
            return f.read().splitlines()

    def test_each_status_of_ringsift(self):
        # status list, loop's status, watches, host runs
        cases = (
            ([1], 0, 1, 0),           # a key: stop
            ([0, 0, 1], 0, 3, 2),     # calls for the machine: the host, then watch again
            ([2, 2, 139, 1], 0, 4, 0),  # faults and a crash: watch again
            ([0, 130], -signal.SIGINT, 2, 1),  # stopped by a signal: stop by it
            ([143], -signal.SIGTERM, 1, 0),
            ([129], -signal.SIGHUP, 1, 0),
        )
        for statuses, status, watches, hosts in cases:
            with self.subTest(statuses=statuses):
                for name in ("runs", "host"):
                    if os.path.exists(os.path.join(self.dir, name)):
                        os.remove(os.path.join(self.dir, name))
                got, out, err = self.loop(statuses, host_status=3).finish(20)
                self.assertEqual(got, status, err)
                self.assertEqual(self.runs(), ["/dev/ttyTEST R:8 --log=/tmp/x y"] * watches)
                self.assertEqual(self.hosts(), ["--flag /dev/ttyTEST"] * hosts)
                self.assertEqual(out, "")
                if hosts:
                    self.assertIn("ringsift-loop: the host program ended with status 3\n", err)

    def test_a_stopping_signal_reaches_ringsift_and_ends_the_loop_by_it(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number):
                if os.path.exists(os.path.join(self.dir, "runs")):
                    os.remove(os.path.join(self.dir, "runs"))
                loop = self.loop([])  # the stand-in waits like a watch
                deadline = time.monotonic() + 10
                while not os.path.exists(os.path.join(self.dir, "runs")):
                    self.assertLess(time.monotonic(), deadline)
                    time.sleep(0.05)
                loop.proc.send_signal(number)  # to the loop alone
                started = time.monotonic()
                got, _, err = loop.finish(10)
                self.assertEqual(got, -number, err)
                self.assertLess(time.monotonic() - started, 3)
                self.assertEqual(len(self.runs()), 1)
                self.assertIn("stopped by SIG", err)

    def test_a_wait_after_a_fault_ends_at_once_on_a_signal(self):
        env = dict(os.environ, RINGSIFT=self.ringsift)
        with open(os.path.join(self.dir, "statuses"), "w") as f:
            f.write("2\n")
        loop = Loop(self, ["-r", "600", "/dev/ttyTEST", "--", "true"], env)
        time.sleep(1.0)
        loop.proc.send_signal(signal.SIGTERM)
        got, _, err = loop.finish(5)
        self.assertEqual(got, -signal.SIGTERM)
        self.assertIn("ringsift ended with status 2; watching again in 600 s", err)

    def test_help_goes_to_stdout(self):
        for flag in ("-h", "--help"):
            got, out, err = Loop(self, [flag]).finish(10)
            self.assertEqual((got, err), (0, ""))
            self.assertTrue(out.startswith("usage: ringsift-loop [-r SECONDS] DEVICE"), out)

    def test_usage_errors(self):
        env = dict(os.environ, RINGSIFT=self.ringsift)
        for args, why in ((["/dev/ttyS0", "R:8"], "no -- before the command"),
                          (["/dev/ttyS0", "--"], "no command after --"),
                          ([], "no device"),
                          (["-r", "soon", "/dev/ttyS0", "--", "true"],
                           '-r takes whole seconds, not "soon"')):
            with self.subTest(args=args):
                got, out, err = Loop(self, args, env).finish(10)
                self.assertEqual(got, 2)
                self.assertTrue(err.startswith("ringsift-loop: %s\nusage: ringsift-loop " % why), err)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "runs")))


class EndToEnd(unittest.TestCase):
    def test_a_call_for_the_machine_reaches_the_host_program_then_the_watch_goes_on(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        host = os.path.join(work, "host.py")
        with open(host, "w") as f:
            f.write(HOST)
        record = os.path.join(work, "record")
        modem = Modem(PATHS.modem, "--caller-id")
        self.addCleanup(modem.close)
        env = modem.env(work)
        env["RINGSIFT"] = PATHS.ringsift
        loop = Loop(self, [modem.device, "R:6", "--", sys.executable, host, record], env)

        modem.wait_for(r"command ATS0=0 X3 V1")
        modem.send("call rings=1 on=1 off=4 nmbr=5551234")
        modem.wait_for(r"command ATS0=1$")
        modem.wait_for(r"dtr up")  # the host program has the port
        modem.send("call rings=0 on=1 off=4 talk=1")
        modem.wait_for(r"answer at ring 1")  # S0=1 from ringsift
        modem.wait_for(r"command ATS0=0 X3 V1", timeout=30)  # watching again
        loop.proc.send_signal(signal.SIGTERM)
        status, out, err = loop.finish(10)
        self.assertEqual(status, -signal.SIGTERM, err)
        modem.wait_for(r"dtr down")
        with open(record) as f:
            argv, seen = f.read().split("\n", 1)
        self.assertEqual(argv, repr([record, modem.device]))
        self.assertIn("RING", seen)
        self.assertIn("CONNECT 2400", seen)
        # ringsift's events and the loop's decisions, on standard error.
        self.assertRegex(err, r'caller-id number="5551234"')
        self.assertRegex(err, r"outcome call-recognised\n(.*\n)*ringsift-loop: a call for the "
                              r"machine: running the host program\n")
        self.assertIn("ringsift-loop: stopped by SIGTERM", err)


if __name__ == "__main__":
    unittest.main()
