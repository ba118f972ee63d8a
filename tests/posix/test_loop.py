"""ringsift-loop as installed (cmake --install --strip): its decisions for each
way a watch ends (with a stand-in ringsift that says and ends as told), the
words it refuses, its waits, the stops it passes on; then with the installed
ringsift against ringsift-modem and a host program that records what it saw;
and stops at any moment of the cycle, each of which must end the loop, ringsift
and the host program within a second, no lock left."""

import atexit
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

from harness import Modem, assert_prompt, fill_until_refused

BUILD_DIR = os.environ.get("RINGSIFT_BUILD_DIR", "")
CANNOT_WORK = 78  # the loop's statuses: ringsift says its settings never work
REFUSED = 64      # the loop's own arguments refused

_prefix = None


def installed():
    """The prefix of one install of the build, stripped, made once a process."""
    global _prefix
    if _prefix is None:
        _prefix = tempfile.mkdtemp()
        atexit.register(shutil.rmtree, _prefix, True)
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", _prefix, "--strip"],
                       check=True, capture_output=True)
    return _prefix


def program(name):
    return os.path.join(installed(), "bin", name)


# A ringsift that notes its arguments and follows the next line of its
# script: a status, then what it says on standard error before it ends
# (start: the watch ran; call: outcome call-recognised; fault=N). With the
# script used up it waits like a watch, noting a stop, until one ends it.
STAND_IN = textwrap.dedent("""\
    #!/bin/sh
    dir=$(dirname "$0")
    echo "$*" >>"$dir/runs"
    date +%s.%N >>"$dir/times"
    line=$(head -n 1 "$dir/script")
    sed -i 1d "$dir/script"
    now=2026-12-20T08:16:03.512+01:00
    if [ -z "$line" ]; then
      for s in TERM INT HUP QUIT; do trap "echo $s >>'$dir/stopped'; exit 1" $s; done
      echo "$now start version=2 device=\\"$2\\""
      while :; do sleep 0.02; done
    fi
    set -- $line
    status=$1
    shift
    for said; do
      case $said in
        start) echo "$now start version=2 device=\\"/dev/x\\"" ;;
        call) echo "$now outcome call-recognised" ;;
        fault=*) echo "Error ${said#fault=}  at pgm-ctr: 302 "
                 echo "$now fault report=\\"Error ${said#fault=}  at pgm-ctr: 302 \\"" ;;
      esac >&2
    done
    echo "$now end status=$status" >&2
    exit "$status"
    """)

# A host program that records its arguments and what the modem says on the
# port until it reports the connection.
HOST = textwrap.dedent("""\
    import os, select, signal, sys, time, tty
    record, device = sys.argv[1], sys.argv[-1]
    def stopped(number, frame):
        with open(record + ".stopped", "w") as f:
            f.write(signal.Signals(number).name)
        sys.exit(0)
    signal.signal(signal.SIGTERM, stopped)
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    seen = b""
    deadline = time.monotonic() + 20
    while b"CONNECT" not in seen and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.2)[0]:
            seen += os.read(fd, 1024)
    with open(record, "w") as f:
        f.write(repr(sys.argv[1:]) + "\\n" + seen.decode("ascii", "replace"))
    if os.environ.get("HOST_STAYS"):
        open(record + ".staying", "w").close()
        time.sleep(60)
    os.close(fd)
    """)


def session_members(session):
    """The live processes of a session (zombies are ended already)."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session and fields[0] != "Z":
            members.append(int(entry))
    return members


class Loop:
    """ringsift-loop in a session of its own, its standard error collected."""

    def __init__(self, test, args, env=None, stderr=subprocess.PIPE, preexec_fn=None):
        env = env if env is not None else dict(os.environ)
        self.proc = subprocess.Popen([program("ringsift-loop"), *args], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=stderr, env=env,
                                     start_new_session=True, preexec_fn=preexec_fn)
        test.addCleanup(self.close)

    def finish(self, timeout):
        out, err = self.proc.communicate(timeout=timeout)
        return self.proc.returncode, out.decode(), (err or b"").decode()

    def stop(self, number, group=False):
        """Sends a stopping signal; returns the seconds until the loop and every
        process of its session had ended, its status and standard error."""
        sent = time.monotonic()
        if group:
            os.killpg(self.proc.pid, number)
        else:
            self.proc.send_signal(number)
        status, _, err = self.finish(10)
        while session_members(self.proc.pid):
            if time.monotonic() - sent > 10:
                break
            time.sleep(0.005)
        return time.monotonic() - sent, status, err

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        for pid in session_members(self.proc.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream is not None:
                stream.close()


class StandIn:
    """A directory with the stand-in ringsift, its script and its notes."""

    def __init__(self, test, script=()):
        self.dir = tempfile.mkdtemp()
        test.addCleanup(shutil.rmtree, self.dir, True)
        self.ringsift = os.path.join(self.dir, "ringsift")
        with open(self.ringsift, "w") as f:
            f.write(STAND_IN)
        os.chmod(self.ringsift, 0o755)
        self.script(script)

    def script(self, lines):
        for name in ("runs", "times", "stopped", "host"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        with open(self.path("script"), "w") as f:
            f.write("".join(line + "\n" for line in lines))

    def path(self, name):
        return os.path.join(self.dir, name)

    def env(self):
        return dict(os.environ, RINGSIFT=self.ringsift)

    def lines(self, name):
        if not os.path.exists(self.path(name)):
            return []
        with open(self.path(name)) as f:
            return f.read().splitlines()

    def host(self, status=0, stays=False):
        """A host program that notes its arguments (and, staying, a stop)."""
        record = self.path("host")
        body = 'echo "$*" >>%s; ' % shlex.quote(record)
        if stays:
            body += "trap 'echo stopped >>%s; exit 0' TERM; while :; do sleep 0.02; done" % \
                shlex.quote(record)
        else:
            body += "exit %d" % status
        return ["sh", "-c", body, "host", "--flag"]

    def wait_for(self, name, count=1, timeout=10):
        deadline = time.monotonic() + timeout
        while len(self.lines(name)) < count:
            if time.monotonic() > deadline:
                raise AssertionError("no %s after %s s" % (name, timeout))
            time.sleep(0.01)


class Decisions(unittest.TestCase):
    def test_each_way_a_watch_ends(self):
        stand_in = StandIn(self)
        # script, the loop's status, watches, host runs, a line the loop says
        cases = (
            (["1"], 0, 1, 0, "a key ended the watch"),
            (["0 call", "0 call", "1"], 0, 3, 2,
             "a call for the machine: running the host program"),
            # Status 0 alone is no call: nothing is run for it.
            (["0", "0 start", "1"], 0, 3, 0,
             "ringsift ended with status 0 but recognised no call; watching again in 0 s"),
            (["2 fault=68", "2 start fault=57", "2 fault=70", "2 fault=71", "2", "139", "1"], 0, 7,
             0, "fault 70 (the port is locked or may not be opened); watching again in 0 s"),
            # What can never work ends the loop at once, for systemd to show.
            (["64"], CANNOT_WORK, 1, 0,
             "ringsift refused its words (status 64): they can never work; ending with status 78"),
            (["2 fault=5"], CANNOT_WORK, 1, 0, "fault 5 (an argument the operation cannot take)"),
            (["2 fault=6"], CANNOT_WORK, 1, 0, "fault 6 (a number too large) comes from the words"),
            (["2 fault=15"], CANNOT_WORK, 1, 0, "fault 15 (a text too long) comes from the words"),
            # ringsift stopped by a signal the loop did not get: the loop stops too.
            (["0 call", "130"], -signal.SIGINT, 2, 1,
             "ringsift ended with status 130 (stopped by SIGINT): stopping too"),
            (["143"], -signal.SIGTERM, 1, 0,
             "ringsift ended with status 143 (stopped by SIGTERM): stopping too"),
            (["129"], -signal.SIGHUP, 1, 0,
             "ringsift ended with status 129 (stopped by SIGHUP): stopping too"),
        )
        for script, status, watches, hosts, said in cases:
            with self.subTest(script=script):
                stand_in.script(script)
                got, out, err = Loop(self, ["-r", "0", "/dev/ttyTEST", "R:8", "--log=/tmp/x y",
                                            "--", *stand_in.host(status=3)],
                                     stand_in.env()).finish(20)
                self.assertEqual(got, status, err)
                self.assertEqual(stand_in.lines("runs"),
                                 ["--device=/dev/ttyTEST R:8 --log=/tmp/x y"] * watches)
                self.assertEqual(stand_in.lines("host"), ["--flag /dev/ttyTEST"] * hosts)
                self.assertEqual(out, "")
                self.assertIn("ringsift-loop: " + said, err)
                # One line of the loop's own for each decision, ringsift's passed on.
                self.assertEqual(err.count("ringsift-loop: watching /dev/ttyTEST\n"), watches)
                self.assertEqual(err.count(" end status="), watches)
                if hosts:
                    self.assertIn("ringsift-loop: the host program ended with status 3\n", err)

    def test_the_waits_double_and_start_again_after_a_watch_that_ran(self):
        stand_in = StandIn(self, ["2 fault=68"] * 4 + ["2 start fault=57", "2 fault=68", "1"])
        got, _, err = Loop(self, ["--delay=0.1", "--max-delay=0.4", "/dev/ttyTEST", "--",
                                  "true"], stand_in.env()).finish(20)
        self.assertEqual(got, 0, err)
        waits = re.findall(r"; watching again in ([\d.]+) s\n", err)
        self.assertEqual(waits, ["0.1", "0.2", "0.4", "0.4", "0.1", "0.2"])
        # Each watch started no sooner than its wait said.
        times = [float(t) for t in stand_in.lines("times")]
        for before, after, wait in zip(times, times[1:], waits):
            self.assertGreaterEqual(after - before, float(wait))

    def test_request_words_are_refused_before_anything_runs(self):
        stand_in = StandIn(self)
        for word, what in (("H", "its help"), ("HELP", "its help"), ("-h", "its help"),
                           ("/?", "its help"), ("--help", "its help"), ("-?", "its help"),
                           ("E", "the examination of its program file"),
                           ("--version", "its version"), ("-V", "its version")):
            with self.subTest(word=word):
                got, out, err = Loop(self, ["/dev/ttyTEST", word, "R:6", "--",
                                            *stand_in.host()], stand_in.env()).finish(10)
                self.assertEqual((got, out), (REFUSED, ""))
                self.assertEqual(err, 'ringsift-loop: "%s" asks ringsift for %s, which watches '
                                      "nothing; the words are ringsift's options (R:10 W:48)\n"
                                 % (word, what))
                self.assertEqual(stand_in.lines("runs"), [])

    def test_arguments_that_can_never_work_are_refused_in_one_line(self):
        stand_in = StandIn(self)
        see = "; see ringsift-loop --help"
        for args, why in ((["/dev/ttyS0", "R:8"], "no -- before the command" + see),
                          (["/dev/ttyS0", "--"], "no command after --" + see),
                          ([], "no device" + see),
                          (["R:6", "--", "true"],
                           '"R:6" is no device in /dev; give --device=PATH for one elsewhere' +
                           see),
                          (["--lgo=/x", "/dev/ttyS0", "--", "true"], "unknown option --lgo" + see),
                          (["-r", "soon", "/dev/ttyS0", "--", "true"],
                           '-r takes seconds up to a day (10, 0.5), not "soon"'),
                          (["/dev/ttyS0", "--", "no-such-host-program"],
                           "cannot find the host program no-such-host-program on PATH")):
            with self.subTest(args=args):
                got, out, err = Loop(self, args, stand_in.env()).finish(10)
                self.assertEqual((got, out, err), (REFUSED, "", "ringsift-loop: %s\n" % why))
                self.assertEqual(stand_in.lines("runs"), [])

    def test_help_version_and_a_device_outside_dev(self):
        for flag in ("-h", "--help"):
            got, out, err = Loop(self, [flag]).finish(10)
            self.assertEqual((got, err), (0, ""))
            self.assertTrue(out.startswith("Usage: ringsift-loop [OPTION...] DEVICE"), out)
        for flag in ("-V", "--version"):
            self.assertEqual(Loop(self, [flag]).finish(10),
                             (0, "ringsift-loop %s\n" % os.environ["RINGSIFT_VERSION"], ""))
        stand_in = StandIn(self, ["0 call", "1"])
        got, _, err = Loop(self, ["--device=/run/modem link", "--log=/l", "--",
                                  *stand_in.host()], stand_in.env()).finish(10)
        self.assertEqual(got, 0, err)
        self.assertEqual(stand_in.lines("runs"), ["--device=/run/modem link --log=/l"] * 2)
        self.assertEqual(stand_in.lines("host"), ["--flag /run/modem link"])

    def test_a_stop_reaches_ringsift_the_host_program_and_the_wait(self):
        stand_in = StandIn(self)
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
            name = signal.Signals(number).name
            with self.subTest(signal=name, phase="watch"):
                stand_in.script([])  # the stand-in waits like a watch
                loop = Loop(self, ["/dev/ttyTEST", "--", "true"], stand_in.env())
                stand_in.wait_for("runs")
                time.sleep(0.1)  # its traps are set
                took, status, err = loop.stop(number)  # to the loop alone
                self.assertEqual(status, -number, err)
                self.assertEqual(stand_in.lines("stopped"), [name[3:]])
                self.assertIn("ringsift-loop: stopped by %s\n" % name, err)
                assert_prompt(self, took, 1, "the stop")
            with self.subTest(signal=name, phase="host"):
                stand_in.script(["0 call"])
                loop = Loop(self, ["/dev/ttyTEST", "--", *stand_in.host(stays=True)],
                            stand_in.env())
                stand_in.wait_for("host")
                time.sleep(0.1)
                took, status, err = loop.stop(number)
                self.assertEqual(status, -number, err)
                assert_prompt(self, took, 1, "the stop")
                if number == signal.SIGTERM:
                    self.assertEqual(stand_in.lines("host")[-1], "stopped")
                self.assertEqual(len(stand_in.lines("runs")), 1)  # no watch after it
        with self.subTest(phase="wait"):
            stand_in.script(["2 fault=68"])
            loop = Loop(self, ["-r", "600", "/dev/ttyTEST", "--", "true"], stand_in.env())
            stand_in.wait_for("runs")
            time.sleep(0.2)
            took, status, err = loop.stop(signal.SIGTERM)
            self.assertEqual(status, -signal.SIGTERM)
            assert_prompt(self, took, 1, "the stop")
            self.assertIn("fault 68 (no such serial device); watching again in 600 s\n", err)

    def test_a_host_program_that_ignores_a_stop_is_killed_at_the_second(self):
        stand_in = StandIn(self, ["0 call"])
        host = ["sh", "-c", "trap '' TERM; echo up >>%s; while :; do sleep 0.02; done"
                % shlex.quote(stand_in.path("host"))]
        loop = Loop(self, ["/dev/ttyTEST", "--", *host], stand_in.env())
        stand_in.wait_for("host")
        loop.proc.send_signal(signal.SIGTERM)
        time.sleep(0.3)
        self.assertIsNone(loop.proc.poll())  # waiting for the host program
        took, status, err = loop.stop(signal.SIGTERM)
        self.assertEqual(status, -signal.SIGTERM, err)
        self.assertIn("ringsift-loop: the host program was ended by SIGKILL\n", err)

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        # As under nohup: a hang-up ends neither the loop nor ringsift.
        stand_in = StandIn(self)
        loop = Loop(self, ["/dev/ttyTEST", "--", "true"], stand_in.env(),
                    preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        stand_in.wait_for("runs")
        time.sleep(0.1)
        os.killpg(loop.proc.pid, signal.SIGHUP)
        time.sleep(0.3)
        self.assertIsNone(loop.proc.poll())
        self.assertEqual(stand_in.lines("stopped"), [])
        _, status, _ = loop.stop(signal.SIGTERM)
        self.assertEqual(status, -signal.SIGTERM)

    def test_a_standard_error_that_takes_nothing_holds_up_no_stop(self):
        # A journal or terminal that stalls: the loop still reads ringsift's
        # log, keeps what it cannot write, and ends at once on a stop.
        stand_in = StandIn(self, ["2 fault=68"] * 200)
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        fill_until_refused(write_end, b"x")
        os.set_blocking(write_end, True)
        loop = Loop(self, ["-r", "0", "/dev/ttyTEST", "--", "true"], stand_in.env(),
                    stderr=write_end)
        os.close(write_end)
        stand_in.wait_for("runs", 200, timeout=60)
        time.sleep(0.2)
        took, status, _ = loop.stop(signal.SIGTERM)
        self.assertEqual(status, -signal.SIGTERM)
        assert_prompt(self, took, 1, "the stop")


class ThroughTheUnit(unittest.TestCase):
    def test_every_loop_option_is_set_from_the_config_file(self):
        # ExecStart= as systemd runs it: %I the instance, each $VARIABLE
        # split at blanks, the variables from the installed example changed
        # as an administrator would.
        with open(os.path.join(installed(), "lib", "systemd", "system", "ringsift@.service")) as f:
            exec_start = re.search(r"^ExecStart=(.*)$", f.read(), re.M).group(1)
        with open(os.path.join(installed(), "share", "doc", "ringsift", "ringsift.conf")) as f:
            conf = dict(line.split("=", 1) for line in f.read().splitlines()
                        if line and not line.startswith("#"))
        self.assertEqual(sorted(conf), ["RINGSIFT_HOST", "RINGSIFT_LOOP_OPTIONS",
                                        "RINGSIFT_WORDS"])
        self.assertEqual(conf["RINGSIFT_LOOP_OPTIONS"], "--delay=10 --max-delay=300")
        stand_in = StandIn(self, ["2 fault=68", "2 fault=68", "2 fault=68", "1"])
        conf.update(RINGSIFT_LOOP_OPTIONS="--delay=0.05 --max-delay=0.1",
                    RINGSIFT_HOST="true")
        argv = []
        for word in exec_start.replace("%I", "ttyTEST").split():
            argv += conf[word[1:]].split() if word.startswith("$") else [word]
        self.assertEqual(argv[0], program("ringsift-loop"))
        got, _, err = Loop(self, argv[1:], stand_in.env()).finish(20)
        self.assertEqual(got, 0, err)
        self.assertEqual(stand_in.lines("runs"), ["--device=/dev/ttyTEST R:10 W:48"] * 4)
        self.assertEqual(re.findall(r"watching again in ([\d.]+) s", err), ["0.05", "0.1", "0.1"])


class WithRingsift(unittest.TestCase):
    """The installed loop and the installed ringsift beside it."""

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work, True)
        self.env = dict(os.environ, RINGSIFT_LOCK_DIR=self.work)
        self.env.pop("RINGSIFT", None)
        self.record = os.path.join(self.work, "host")
        self.host = ["sh", "-c", 'echo "$*" >>%s' % shlex.quote(self.record), "host"]

    def hosts(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().splitlines()

    def test_no_host_program_without_a_call_and_no_retry_of_what_never_works(self):
        # The sightings: requests and typos ran the host program or were
        # retried for ever.
        for words, status, why in (
                (["H"], REFUSED, '"H" asks ringsift for its help'),
                (["--version"], REFUSED, '"--version" asks ringsift for its version'),
                (["E"], REFUSED, '"E" asks ringsift for the examination'),
                (["/?"], REFUSED, '"/?" asks ringsift for its help'),
                (["-h"], REFUSED, '"-h" asks ringsift for its help'),
                (["R:6", "--lgo=/x"], CANNOT_WORK,
                 "ringsift: unknown option --lgo; see ringsift --help\n"
                 "ringsift-loop: ringsift refused its words (status 64): they can never work; "
                 "ending with status 78\n"),
                (["B:99999"], CANNOT_WORK, "fault 6 (a number too large) comes from the words"),
                (["N:" + "A" * 130], CANNOT_WORK, "fault 15 (a text too long)")):
            with self.subTest(words=words):
                got, _, err = Loop(self, ["/dev/nonexistent", *words, "--", *self.host],
                                   self.env).finish(10)
                self.assertEqual(got, status, err)
                self.assertIn(why, err)
                self.assertEqual(self.hosts(), [])

    def test_a_missing_device_is_waited_for(self):
        loop = Loop(self, ["--delay=0.05", "--max-delay=0.1", "/dev/nonexistent", "--",
                           *self.host], self.env)
        time.sleep(1.5)
        _, status, err = loop.stop(signal.SIGTERM)
        self.assertEqual(status, -signal.SIGTERM)
        self.assertGreaterEqual(err.count("ringsift-loop: fault 68 (no such serial device); "
                                          "watching again in 0.1 s"), 3)
        self.assertEqual(self.hosts(), [])

    def modem_and_host(self, *modem_args):
        modem = Modem(program("ringsift-modem"), *modem_args)
        self.addCleanup(modem.close)
        host = os.path.join(self.work, "host.py")
        with open(host, "w") as f:
            f.write(HOST)
        return modem, [sys.executable, host, self.record]

    def test_a_call_for_the_machine_reaches_the_host_program_then_the_watch_goes_on(self):
        modem, host = self.modem_and_host("--caller-id")
        loop = Loop(self, [modem.device, "R:6", "--", *host], self.env)
        modem.wait_for(r"command ATS0=0 X3 V1")
        modem.send("call rings=1 on=1 off=4 nmbr=5551234")
        # The ring window ends 7 s after the ring began: on two loaded
        # processors, under the sanitizers, 10 s was once too short.
        modem.wait_for(r"command ATS0=1$", timeout=20)
        modem.wait_for(r"dtr up")  # the host program has the port
        modem.send("call rings=0 on=1 off=4 talk=1")
        modem.wait_for(r"answer at ring 1")  # S0=1 from ringsift
        modem.wait_for(r"command ATS0=0 X3 V1", timeout=30)  # watching again
        _, status, err = loop.stop(signal.SIGTERM)
        self.assertEqual(status, -signal.SIGTERM, err)
        modem.wait_for(r"dtr down")
        with open(self.record) as f:
            argv, seen = f.read().split("\n", 1)
        self.assertEqual(argv, repr([self.record, modem.device]))
        self.assertIn("RING", seen)
        self.assertIn("CONNECT 2400", seen)
        # ringsift's events and the loop's decisions, on standard error.
        self.assertRegex(err, r'caller-id number="5551234"')
        self.assertRegex(err, r"outcome call-recognised\n(.*\n)*ringsift-loop: a call for the "
                              r"machine: running the host program\n")
        self.assertRegex(err, r"end signal=SIGTERM\n(.*\n)*ringsift-loop: stopped by SIGTERM\n$")
        self.assertEqual([f for f in os.listdir(self.work) if f.startswith("LCK")], [])

    def test_a_stop_while_the_host_program_runs_ends_it(self):
        modem, host = self.modem_and_host()
        self.env["HOST_STAYS"] = "1"
        loop = Loop(self, [modem.device, "R:6", "--", *host], self.env)
        modem.wait_for(r"command ATS0=0 X3 V1")
        modem.send("call rings=1 on=1 off=4")
        modem.wait_for(r"dtr up", timeout=20)  # after the ring window, as above
        modem.send("call rings=0 on=1 off=4 talk=1")
        deadline = time.monotonic() + 30
        while not os.path.exists(self.record + ".staying"):
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.05)
        took, status, err = loop.stop(signal.SIGTERM)
        self.assertEqual(status, -signal.SIGTERM, err)
        assert_prompt(self, took, 1, "the stop")
        with open(self.record + ".stopped") as f:
            self.assertEqual(f.read(), "SIGTERM")
        self.assertEqual(err.count("ringsift-loop: watching "), 1)


class StopAtAnyMoment(unittest.TestCase):
    """A stop at a random moment of the cycle, many times: before ringsift
    starts, while it starts, opens the port and watches, during a wait after
    a fault, while the host program runs; sent to the loop alone or to its
    whole process group, as systemd does. Every run must end promptly (well
    within a second on an idle machine; PROMPT below) with the loop ended
    by the signal, no process of it left, no lock left,
    and every ringsift that logged its start logging its end."""

    RUNS = 36
    SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
    # A lost stop is a loop that watches on (under systemd, 90 s and then
    # SIGKILL). An end takes well under a second on an idle machine (the
    # slowest is printed); on two processors beside the builds the runs
    # come in bursts a yardstick taken afterwards cannot see, so the bound
    # is ten seconds there too.
    PROMPT = 10

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work, True)
        self.env = dict(os.environ, RINGSIFT_LOCK_DIR=self.work)
        self.env.pop("RINGSIFT", None)
        self.random = random.Random(self.id())

    @staticmethod
    def phase(err):
        """Where a stop came, from what the loop and ringsift said."""
        if "ringsift-loop: watching " not in err:
            return "before the loop's first line"
        if re.search(r"running the host program\n(ringsift-loop: the host program .*\n)?"
                     r"ringsift-loop: stopped", err):
            return "in the host program"
        if re.search(r"watching again in [\d.]+ s\nringsift-loop: stopped", err):
            return "in a wait"
        last = err.rsplit("ringsift-loop: watching ", 1)[1].split("\n", 1)[1]
        if re.search(r" start (version=\d+ )?device=", last):
            return "in a watch"
        if not last.startswith("ringsift-loop: stopped"):
            return "while ringsift starts"
        return "before ringsift starts"

    def stops(self, args, within, group, env=None):
        slowest = 0
        phases = {}
        for run in range(self.RUNS):
            number = self.SIGNALS[run % len(self.SIGNALS)]
            loop = Loop(self, args, env or self.env)
            # Half in the first few milliseconds, where the loop sets up and
            # starts ringsift, and ringsift opens the port: all of it is over
            # in about 5 ms.
            time.sleep(self.random.choice((0.008, within)) * self.random.random())
            took, status, err = loop.stop(number, group)
            slowest = max(slowest, took)
            phases[self.phase(err)] = phases.get(self.phase(err), 0) + 1
            with self.subTest(run=run, signal=signal.Signals(number).name):
                self.assertEqual(status, -number, err)
                assert_prompt(self, took, self.PROMPT, err)
                self.assertEqual(session_members(loop.proc.pid), [])
                self.assertEqual([f for f in os.listdir(self.work) if f.startswith("LCK")], [])
                for watch in err.split("ringsift-loop: watching ")[1:]:
                    if re.search(r" start (version=\d+ )?device=", watch):
                        self.assertRegex(watch, r" end (status|signal)=", err)
        print("%s: %d runs, the slowest end %.3f s; stopped %s" % (
            self.id(), self.RUNS, slowest, ", ".join("%s %d" % p for p in sorted(phases.items()))))

    def watching(self, group):
        modem = Modem(program("ringsift-modem"))
        self.addCleanup(modem.close)
        self.stops([modem.device, "R:6", "--", "true"], 0.6, group)

    def waiting(self, group):
        self.stops(["--delay=0.05", "--max-delay=0.2", "/dev/nonexistent", "--", "true"], 0.8,
                   group)

    def hosting(self, group):
        stand_in = StandIn(self, ["0 call"] * 1000)
        env = dict(stand_in.env(), RINGSIFT_LOCK_DIR=self.work)
        self.stops(["-r", "0", "/dev/ttyTEST", "--", "sh", "-c", "sleep 0.1", "host"], 0.8, group,
                   env)

    def test_watching_loop(self):
        self.watching(group=False)

    def test_watching_group(self):
        self.watching(group=True)

    def test_waiting_loop(self):
        self.waiting(group=False)

    def test_waiting_group(self):
        self.waiting(group=True)

    def test_hosting_loop(self):
        self.hosting(group=False)

    def test_hosting_group(self):
        self.hosting(group=True)


if __name__ == "__main__":
    unittest.main()
