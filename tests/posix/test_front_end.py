"""The Linux front end and the event log, on the real binary: what never
reaches the modem, the device argument, code page 437, the help, ignored
words, and the lines of --log through calls and faults."""

import datetime
import os
import re
import select
import socket
import stat
import subprocess
import tempfile
import termios
import threading
import time
import unittest

from harness import Modem, Paths, Terminal, assert_prompt

PATHS = Paths()
VERSION = os.environ.get("RINGSIFT_VERSION", "")
STAMP = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d"
CALLER = "nmbr=5551234 name=JOHN_DOE date=1220 time=0816"
CALLER_LINE = 'caller-id number="5551234" name="JOHN DOE" date="1220" time="0816"'


class QuietLine:
    """A pseudo-terminal that nobody serves: whatever opens it changes its
    modes, whatever writes to it leaves bytes for the other side."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.modes = termios.tcgetattr(self.slave)

    def touched(self):
        ready, _, _ = select.select([self.master], [], [], 0.2)
        problems = []
        if ready:
            problems.append("bytes sent: %r" % os.read(self.master, 4096))
        if termios.tcgetattr(self.slave) != self.modes:
            problems.append("line modes changed")
        return problems

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def stamped_events(path):
    """The first time (in seconds) of each event's first word in a log."""
    first = {}
    with open(path, encoding="utf-8") as log:
        for line in log.read().splitlines():
            stamp, rest = line.split(" ", 1)
            first.setdefault(rest.split(" ", 1)[0],
                             datetime.datetime.fromisoformat(stamp).timestamp())
    return first


def log_lines(path):
    """The events of a log file, time stamps checked and taken off."""
    with open(path, encoding="utf-8") as log:
        lines = log.read().splitlines()
    events = []
    for line in lines:
        match = re.match("(%s) (.*)$" % STAMP, line)
        assert match, "no time stamp: %r" % line
        events.append(match.group(2))
    return events


class FrontEndCase(unittest.TestCase):
    def quiet_run(self, args, **kwargs):
        """ringsift with both COM ports on a line nobody serves; the line must
        stay untouched."""
        line = QuietLine()
        self.addCleanup(line.close)
        env = dict(os.environ, RINGSIFT_COM1=line.path, RINGSIFT_COM2=line.path,
                   RINGSIFT_LOCK_DIR=self.lock_dir(), LANG="C.UTF-8")
        run = subprocess.run([PATHS.ringsift, *args], env=env, capture_output=True,
                             stdin=subprocess.DEVNULL, timeout=10, **kwargs)
        self.assertEqual(line.touched(), [], args)
        return run

    def lock_dir(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        return directory.name

    def terminal_run(self, args, modem_args=(), com1=None, cwd=None):
        """A modem, ringsift in a terminal against it (as COM1 and COM2 unless com1)."""
        modem = Modem(PATHS.modem, *modem_args)
        self.addCleanup(modem.close)
        env = modem.env(self.lock_dir())
        env["RINGSIFT_COM2"] = modem.device
        if com1 is not None:
            env["RINGSIFT_COM1"] = com1
        term = Terminal([PATHS.ringsift, *args], env=env, cwd=cwd)
        self.addCleanup(term.close)
        return modem, term

    def log_path(self):
        directory = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", directory]))
        os.chmod(directory, 0o700)
        return os.path.join(directory, "events.log")

    def assertInOrder(self, events, expected):
        """Each expected line matches an event (a regex, whole line), in order."""
        at = 0
        for pattern in expected:
            while at < len(events) and not re.fullmatch(pattern, events[at]):
                at += 1
            self.assertLess(at, len(events), "no %r in order in:\n%s" % (pattern, "\n".join(events)))
            at += 1


class VersionAndRefusals(FrontEndCase):
    def test_version_prints_and_opens_nothing(self):
        self.assertTrue(VERSION)
        for args in (["--version"], ["-V"], ["R:8", "--version"], ["/dev/ttyS0", "-V", "--baud"]):
            with self.subTest(args=args):
                run = self.quiet_run(args)
                self.assertEqual(run.returncode, 0)
                self.assertEqual(run.stdout, ("ringsift %s\n" % VERSION).encode())
                self.assertEqual(run.stderr, b"")

    def test_version_into_a_closed_pipe_is_no_death_by_sigpipe(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            run = subprocess.run([PATHS.ringsift, "--version"], stdout=write_end,
                                 stderr=subprocess.PIPE, timeout=10)
        finally:
            os.close(write_end)
        self.assertEqual(run.returncode, 0)

    def test_a_mistyped_option_is_refused_in_one_line_before_any_port(self):
        cases = (
            (["--baud=2400"], "ringsift: unknown option --baud; see ringsift --help"),
            (["R:8", "-v"], "ringsift: unknown option -v; see ringsift --help"),
            (["-x"], "ringsift: unknown option -x; see ringsift --help"),
            (["--log"], "ringsift: option --log needs a value; see ringsift --help"),
            (["N:at\u20ac"], 'ringsift: "N:at\u20ac": the character \u20ac (U+20AC) has no '
                             "code page 437 form"),
            (["/dev/tty", "/dev/ptmx"],
             "ringsift: two devices given (/dev/tty and /dev/ptmx); one run watches one port"),
        )
        for args, line in cases:
            with self.subTest(args=args):
                run = self.quiet_run(args)
                self.assertEqual(run.returncode, 64)  # EX_USAGE: a loop never retries it
                self.assertEqual(run.stderr.decode("utf-8"), line + "\n")
                self.assertEqual(run.stdout, b"")

    def test_a_help_request_is_honoured_whatever_follows_it(self):
        plain = self.quiet_run(["H"]).stdout.decode("utf-8")
        # The help itself: 20 lines, the seventh empty.
        self.assertEqual(plain.count("\n"), 20)
        self.assertEqual(plain.split("\n")[6], "")
        for args in (["H", "x" * 200], ["h", "--baud", "N:at\u20ac"], ["-?"], ["R:8", "--help"]):
            with self.subTest(args=args[:3]):
                run = self.quiet_run(args)
                self.assertEqual(run.returncode, 0, run.stderr)
                text = run.stdout.decode("utf-8")
                linux = args in (["-?"], ["R:8", "--help"])
                self.assertEqual(text.startswith("Usage: ringsift"), linux)
                self.assertTrue(text.endswith(plain))
                if linux:
                    # With the prompt after it, the whole fits a terminal of 80 x 24.
                    lines = text.split("\n")[:-1]
                    self.assertLessEqual(len(lines), 23, text)
                    self.assertLessEqual(max(len(line) for line in lines), 80, text)


class LogFiles(FrontEndCase):
    NOBODY = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")

    def test_a_log_file_that_cannot_be_used_is_refused_before_any_port(self):
        shared = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", shared]))
        os.chmod(shared, 0o1777)
        target = os.path.join(shared, "target")
        with open(target, "w") as f:
            f.write("precious\n")
        os.symlink(target, os.path.join(shared, "link"))
        os.link(target, os.path.join(shared, "hardlink"))
        os.mkfifo(os.path.join(shared, "fifo"))
        with socket.socket(socket.AF_UNIX) as bound:
            bound.bind(os.path.join(shared, "socket"))
        theirs = os.path.join(shared, "theirs")
        open(theirs, "w").close()
        os.chown(theirs, 65534, 65534)
        others = ", a directory other users can write"
        cases = (
            (os.path.join(shared, "link"),
             "%s/link is a symbolic link in %s%s: not followed" % (shared, shared, others)),
            (os.path.join(shared, "hardlink"),
             "%s/hardlink has another name (a hard link), in %s%s" % (shared, shared, others)),
            (theirs, "%s belongs to another user, in %s%s" % (theirs, shared, others)),
            (os.path.join(shared, "fifo"), "%s/fifo is a FIFO that nothing reads" % shared),
            (os.path.join(shared, "socket"),
             "%s/socket is a socket, not a file, FIFO or character device" % shared),
            ("/nonexistent-ringsift/events.log", "/nonexistent-ringsift does not exist"),
            (shared, "%s is a directory" % shared),
            (shared + "/", "names a directory, not a file"),
        )
        for path, why in cases:
            with self.subTest(path=os.path.basename(path)):
                started = time.monotonic()
                run = self.quiet_run(["--log=" + path])
                assert_prompt(self, time.monotonic() - started, 5, "the end")
                self.assertEqual(run.returncode, 2)  # a fault: it may be usable at the next try
                self.assertEqual(run.stderr.decode(), "ringsift: --log=%s: %s\n" % (path, why))
        with open(target) as f:
            self.assertEqual(f.read(), "precious\n")

    def test_a_link_planted_as_a_directory_on_the_way_is_never_followed(self):
        # A folder a group may write (2775), another user's link in it to a
        # folder only root may enter: root's log must not land there, for
        # ringsift or for ringsift-modem, whatever fs.protected_symlinks says.
        top = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", top]))
        group_folder, root_only = os.path.join(top, "D"), os.path.join(top, "root-only")
        os.mkdir(group_folder)
        os.chmod(group_folder, 0o2775)
        os.mkdir(root_only, 0o700)
        planted = os.path.join(group_folder, "ringsift")
        os.symlink(root_only, planted)
        os.lchown(planted, 65534, 65534)
        for relative in (False, True):
            log = "D/ringsift/calls.log" if relative else os.path.join(planted, "calls.log")
            shown = "D" if relative else group_folder
            why = ("%s/ringsift is a symbolic link in %s, a directory other users can write: "
                   "not followed" % (shown, shown))
            for program in ("ringsift", "ringsift-modem"):
                with self.subTest(program=program, relative=relative):
                    if program == "ringsift":
                        run = self.quiet_run(["--log=" + log], cwd=top)
                    else:
                        run = subprocess.run([PATHS.modem, "--log=" + log], cwd=top,
                                             capture_output=True, stdin=subprocess.DEVNULL,
                                             timeout=10)
                    self.assertEqual(run.returncode, 2)
                    self.assertEqual(run.stdout, b"")  # the modem never made its line
                    self.assertEqual(run.stderr.decode(),
                                     "%s: --log=%s: %s\n" % (program, log, why))
                    self.assertEqual(os.listdir(root_only), [])

    def test_the_component_and_the_cause_instead_of_a_bare_permission_denied(self):
        private = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", private]))
        os.chmod(private, 0o755)  # nobody may look, not write
        closed = os.path.join(private, "closed")
        os.mkdir(closed, 0o700)
        roots = os.path.join(private, "roots.log")
        open(roots, "w").close()
        os.chmod(roots, 0o644)
        cases = (
            (os.path.join(private, "new.log"), "%s/new.log cannot be made: %s may not be "
             "written (Permission denied)" % (private, private)),
            (os.path.join(closed, "x.log"), "%s/x.log cannot be looked up: %s may not be "
             "searched (Permission denied)" % (closed, closed)),
            (roots, "%s may not be written (Permission denied)" % roots),
        )
        for path, why in cases:
            with self.subTest(path=path):
                run = subprocess.run([*self.NOBODY, PATHS.modem, "--log=" + path],
                                     capture_output=True, stdin=subprocess.DEVNULL, timeout=10)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr.decode(), "ringsift-modem: --log=%s: %s\n"
                                 % (path, why))

    def test_links_where_no_other_user_can_make_them_are_followed(self):
        # /dev/stderr leads through /proc/self/fd; a link in a folder of our
        # own to a file in another folder of our own.
        private = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", private]))
        os.mkdir(os.path.join(private, "real"))
        os.symlink("real", os.path.join(private, "via"))
        log = os.path.join(private, "via", "modem.log")
        modem = Modem(PATHS.modem, "--log=" + log)
        self.addCleanup(modem.close)
        modem.close()
        with open(os.path.join(private, "real", "modem.log")) as written:
            self.assertRegex(written.read(), r"state S0=")
        run = subprocess.run([PATHS.modem, "--log=/dev/stderr"], capture_output=True,
                             input=b"quit\n", timeout=10)
        self.assertEqual(run.returncode, 0)
        self.assertRegex(run.stderr.decode(), r"state S0=")

    def test_a_symbolic_link_in_a_private_directory_is_followed(self):
        private = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", private]))
        target = os.path.join(private, "calls.log")
        os.symlink(target, os.path.join(private, "link"))
        modem, term = self.terminal_run(["--log=" + os.path.join(private, "link")])
        modem.wait_for(r"command ATS0=0 X3 V1")
        term.press(b"q")
        self.assertEqual(term.wait_exit(10), 1)
        self.assertInOrder(log_lines(target), ["start .*", "outcome key-pressed", "end status=1"])
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode) & 0o077, 0)  # for its owner only

    def fifo(self):
        """A FIFO of its own, in a folder removed after the test."""
        directory = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", directory]))
        fifo = os.path.join(directory, "log")
        os.mkfifo(fifo)
        return fifo

    def test_a_log_that_takes_nothing_never_stops_the_watch(self):
        # /dev/full: every write fails, as on a full disk.
        modem, term = self.terminal_run(["R:6", "--log=/dev/full"])
        modem.wait_for(r"command ATS0=0 X3 V1")
        modem.send("call rings=1 on=0.5")
        self.assertEqual(term.wait_exit(20), 0)
        modem.wait_for(r"command ATS0=1$")

    def test_a_full_fifo_drops_lines_and_says_so_once_it_flows(self):
        fifo = self.fifo()
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        filler = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        try:
            while True:
                os.write(filler, b"." * 4096)
        except BlockingIOError:
            pass
        os.close(filler)
        modem, term = self.terminal_run(["R:6", "--log=" + fifo])
        modem.wait_for(r"command ATS0=0 X3 V1")
        time.sleep(0.8)  # the reply is read (and its lines dropped)
        while True:  # the pipe flows again
            ready, _, _ = select.select([reader], [], [], 0)
            if not ready:
                break
            os.read(reader, 65536)
        modem.send("call rings=1 on=0.5")
        self.assertEqual(term.wait_exit(20), 0)
        received = b""
        while select.select([reader], [], [], 0.2)[0]:
            chunk = os.read(reader, 65536)
            if not chunk:
                break
            received += chunk
        events = [re.sub("^%s " % STAMP, "", line) for line in received.decode().splitlines()]
        # At least the start and the watching were lost (the modem's reply
        # too, unless it was read after the pipe flowed again).
        lost = re.fullmatch(r"log-lines-lost count=(\d+)", events[0])
        self.assertTrue(lost, events[0])
        self.assertGreaterEqual(int(lost.group(1)), 2)
        self.assertInOrder(events, ["ring", "ring-window-opened seconds=6", "outcome call-recognised",
                                    "end status=0"])

    def test_a_reader_that_goes_away_never_ends_the_run(self):
        fifo = self.fifo()
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        modem, term = self.terminal_run(["R:6", "--log=" + fifo])
        modem.wait_for(r"command ATS0=0 X3 V1")
        os.close(reader)
        modem.send("call rings=1 on=0.5")  # events with nobody to read them
        self.assertEqual(term.wait_exit(20), 0)  # no SIGPIPE: the call was recognised
        modem.wait_for(r"command ATS0=1$")


class Device(FrontEndCase):
    def test_a_device_argument_is_the_port_the_options_select(self):
        directory = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", directory]))
        link = os.path.join(directory, "modem")
        # Any path, a name under /dev, a link here by its bare name.
        for form in ("/dev path", "--device", "name in /dev", "link here", "./link"):
            with self.subTest(form=form):
                modem = Modem(PATHS.modem, "--link=" + link)
                self.addCleanup(modem.close)
                # The device map points elsewhere: only the argument can lead to the modem.
                env = modem.env(self.lock_dir())
                env["RINGSIFT_COM1"] = env["RINGSIFT_COM2"] = "/dev/ringsift-none"
                args = {"/dev path": [modem.device, "R:6"], "--device": ["C:2", "--device", link],
                        "name in /dev": [modem.device[len("/dev/"):], "R:6"],
                        "link here": ["modem", "R:6"], "./link": ["C:2", "./modem"]}[form]
                term = Terminal([PATHS.ringsift, *args], env=env, cwd=directory)
                self.addCleanup(term.close)
                modem.wait_for(r"command ATS0=0 X3 V1")
                term.press(b"q")
                self.assertEqual(term.wait_exit(10), 1)
                modem.wait_for(r"command ATS0=1$")
                modem.close()

    def test_a_named_device_that_names_nothing_or_no_serial_line_is_refused_before_any_port(self):
        # Refused in one line; the default port (the quiet line) is never opened.
        with tempfile.TemporaryDirectory() as scratch:
            plain = os.path.join(scratch, "notes.txt")
            open(plain, "w").close()
            cases = (
                (["./ringsift-none", "R:8"], "ringsift: ./ringsift-none: no such file or device"),
                (["--device=ringsift-none"],
                 "ringsift: ringsift-none: no such file or device, here or in /dev"),
                (["R:8", plain], "ringsift: %s: a plain file, not a serial device" % plain),
                ([scratch], "ringsift: %s: a directory, not a serial device" % scratch),
                (["null"], "ringsift: /dev/null: a character device of class mem, not a terminal"),
            )
            for args, line in cases:
                with self.subTest(args=args):
                    run = self.quiet_run(args)
                    self.assertEqual(run.returncode, 64)
                    self.assertEqual(run.stderr.decode("utf-8"), line + "\n")
                    self.assertEqual(run.stdout, b"")

    def test_a_device_in_dev_that_is_not_there_is_fault_68_naming_it(self):
        # A USB modem unplugged now may be back for the next run: a fault a
        # loop waits out, not a refusal.
        modem, term = self.terminal_run(["/dev/ringsift-none-here"])
        self.assertEqual(term.wait_exit(10), 2)
        text = term.text()
        self.assertIn("Error 68  at pgm-ctr:", text)
        self.assertIn("/dev/ringsift-none-here: No such file or directory", text)
        time.sleep(0.2)
        self.assertNotIn("dtr up", modem.log())

    def test_a_file_named_as_an_option_word_leaves_the_word_an_option(self):
        # A file "C:2" here: still the option (COM2, the modem; COM1 names
        # nothing), not the device. The screen shows COM2's device's name.
        with tempfile.TemporaryDirectory() as scratch:
            open(os.path.join(scratch, "C:2"), "w").close()
            modem, term = self.terminal_run(["C:2"], com1="/dev/ringsift-no-com1", cwd=scratch)
            modem.wait_for(r"command ATS0=0 X3 V1")
            term.wait_for_text(r"Serial port  \. \. \. \. \. \. %s "
                               % re.escape(modem.device[len("/dev/"):]))
            term.press(b"q")
            self.assertEqual(term.wait_exit(10), 1)


class Words(FrontEndCase):
    def test_utf8_letters_reach_the_modem_in_code_page_437_upper_cased(self):
        # a umlaut is 84h, upper-cased by the core to 8Eh; o umlaut 94h to 99h.
        modem, term = self.terminal_run(["N:at\u00e4\u00f6"])
        modem.wait_for(r"command AT<8E><99>$")
        term.press(b"q")
        self.assertEqual(term.wait_exit(10), 1)

    def test_init_and_answer_send_the_whole_strings(self):
        # Blanks, "=", "+" and "&" kept, upper-cased as the words are; the
        # modem takes +VCID=1 and reports caller ID with the next call.
        modem, term = self.terminal_run(["--init=ats0=0 x3 v1 +vcid=1", "--answer", "ATS0=1 &D2",
                                         "N:ATZ"])
        modem.wait_for(r"command ATS0=0 X3 V1 \+VCID=1$")
        self.assertIn("+VCID=1", modem.state())
        term.press(b"q")
        self.assertEqual(term.wait_exit(10), 1)
        modem.wait_for(r"command ATS0=1 &D2$")
        self.assertNotIn("command ATZ", modem.log())

    def test_each_ignored_word_gets_a_line_once_the_screen_is_gone(self):
        modem, term = self.terminal_run(["R:6", "BAUD:9600X", "q", "R:99"])
        modem.wait_for(r"command ATS0=0 X3 V1")
        time.sleep(0.5)
        self.assertNotIn(b"ignored", bytes(term.output))  # nothing over the screen
        term.press(b"q")
        self.assertEqual(term.wait_exit(10), 1)
        # As written: the screen would wrap the longer ones.
        output = bytes(term.output).decode("utf-8")
        lines = [l[l.index("ringsift: ignored"):] for l in output.split("\r\n") if "ignored" in l]
        self.assertEqual(lines, [
            'ringsift: ignored "BAUD:9600X": B: (speed) takes 300, 1200, 2400, 4800; '
            '"9600X" reads as 9600',
            'ringsift: ignored "q": no option letter: the options are '
            'C, B, D, P, R, W, K, N, A and L',
            'ringsift: ignored "R:99": R: (ring window) takes 6..30, not 99'])


class Watch:
    """One run of ringsift against a modem, its events read from the --log
    file (mode "log", in a terminal) or from standard error as well (mode
    "stderr", without a screen: the two must agree line for line)."""

    def __init__(self, test, mode, args, modem_args=(), com1=None):
        self.mode = mode
        self.log = test.log_path()
        self.modem = Modem(PATHS.modem, *modem_args)
        test.addCleanup(self.modem.close)
        env = self.modem.env(test.lock_dir())
        if com1 is not None:
            env["RINGSIFT_COM1"] = com1
        argv = [PATHS.ringsift, *args, "--log=" + self.log]
        self.term = None
        self.stderr = ""
        if mode == "log":
            self.term = Terminal(argv, env=env)
            test.addCleanup(self.term.close)
        else:
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            test.addCleanup(lambda: self.proc.poll() is None and self.proc.kill())

    def wait_exit(self, timeout):
        if self.term is not None:
            return self.term.wait_exit(timeout)
        _, err = self.proc.communicate(timeout=timeout)
        self.stderr = err.decode("utf-8")
        return self.proc.returncode

    def events(self):
        events = log_lines(self.log)
        if self.mode == "stderr":
            stamped = [l for l in self.stderr.splitlines() if re.match(STAMP, l)]
            with open(self.log, encoding="utf-8") as log:
                assert stamped == log.read().splitlines(), "standard error and --log differ"
        return events


class EventLogRuns:
    """Runs whose events must be the same in a terminal with --log (mode
    "log") and without a screen (mode "stderr"): EventLogInATerminal and
    EventLogWithoutAScreen below, one mode each, so that they run side by side."""

    MODES = ()

    def modes(self):
        return self.MODES

    def test_a_single_ring_with_caller_id(self):
        # Caller ID between the rings with blanks around "=", and before the
        # first ring without them (as a software modem sends it).
        after = ["ring", "ring-window-opened seconds=6", CALLER_LINE]
        before = [CALLER_LINE, "ring", "ring-window-opened seconds=6"]
        for mode in self.modes():
            for cid, order in ((CALLER, after), (CALLER + " cid=before,tight", before)):
                with self.subTest(mode=mode, cid=cid):
                    watch = Watch(self, mode, ["R:6"], ["--caller-id"])
                    watch.modem.wait_for(r"command ATS0=0 X3 V1")
                    watch.modem.send("call rings=1 on=1 off=4 " + cid)
                    self.assertEqual(watch.wait_exit(20), 0)
                    events = watch.events()
                    self.assertEqual(events[0], 'start version=2 device="%s" port=COM1 speed=2400 '
                                     'format=8N1 ring-window=6 hold-off=48 keyword="RING" '
                                     'init="ATS0=0 X3 V1" answer="ATS0=1"' % watch.modem.device)
                    self.assertInOrder(events, ["watching", 'init-reply text="OK"', *order,
                                                "outcome call-recognised",
                                                'answer-reply text="OK"', "end status=0"])
                    self.assertEqual(sum(e == "ring" for e in events), 1)
                    self.assertEqual(sum(e.startswith("caller-id") for e in events), 1)
                    self.assertFalse([e for e in events if e.startswith("warning")])
                    # Logged when it came, not when the 6 s window closed.
                    when = stamped_events(watch.log)
                    assert_prompt(self, abs(when["caller-id"] - when["ring"]), 3.0,
                                  "the caller ID after the ring")

    def test_a_call_that_rings_on_is_held_off_and_watched_again(self):
        for mode in self.modes():
            with self.subTest(mode=mode):
                watch = Watch(self, mode, ["R:6", "W:10"], ["--caller-id"])
                watch.modem.wait_for(r"command ATS0=0 X3 V1")
                # A ring every 3 s; rings 3 and 4 come during the hold-off.
                watch.modem.send("call rings=4 on=0.5 off=2.5 " + CALLER)
                watch.modem.wait_for(r"caller gave up after 4 rings", timeout=20)
                deadline = time.monotonic() + 15
                while "hold-off-ended" not in log_lines(watch.log):
                    self.assertLess(time.monotonic(), deadline, "no end of the hold-off")
                    time.sleep(0.2)
                # Then a call for the machine ends the run.
                watch.modem.send("call rings=1 on=0.5")
                self.assertEqual(watch.wait_exit(20), 0)
                self.assertInOrder(watch.events(), [
                    "watching", "ring", "ring-window-opened seconds=6", CALLER_LINE, "ring",
                    "hold-off-started seconds=10", "hold-off-ended", "watching",
                    r"discarded bytes=\d+ rings=2", "ring", "ring-window-opened seconds=6",
                    "outcome call-recognised", "end status=0"])

    def test_a_fault_is_logged_with_its_report_line(self):
        for mode in self.modes():
            with self.subTest(mode=mode):
                watch = Watch(self, mode, [], com1="/dev/ringsift-none")
                self.assertEqual(watch.wait_exit(10), 2)
                self.assertEqual(watch.events(), [
                    'fault report="Error 68  at pgm-ctr: 302 " '
                    'reason="/dev/ringsift-none: No such file or directory"',
                    "end status=2"])

class EventLogInATerminal(EventLogRuns, FrontEndCase):
    MODES = ("log",)


class EventLogWithoutAScreen(EventLogRuns, FrontEndCase):
    MODES = ("stderr",)


class EventLog(FrontEndCase):
    def test_ignored_words_are_events_without_a_screen(self):
        watch = Watch(self, "stderr", ["BAUD:9600X", "W:5"], com1="/dev/ringsift-none")
        self.assertEqual(watch.wait_exit(10), 2)
        self.assertEqual(watch.events()[:2], [
            'ignored word="BAUD:9600X" '
            'reason="B: (speed) takes 300, 1200, 2400, 4800; \\"9600X\\" reads as 9600"',
            'ignored word="W:5" reason="W: (hold-off) takes 10..120, not 5"'])
        self.assertNotIn("ringsift: ignored", watch.stderr)  # no second line for each

    def test_a_fault_of_the_words_says_the_word_the_value_and_the_range(self):
        # The report line stays as it is; the reason follows on standard
        # error and in the fault event, before any port is opened.
        long_keyword = "K:" + "X" * 140
        cases = [
            (["B:1E5"], "Error 6  at pgm-ctr: 201 ",
             '"B:1E5": 1E5 reads as a number beyond -32768..32767 (fault 6); '
             "B: (speed) takes 300, 1200, 2400, 4800"),
            (["K:1e5"], "Error 6  at pgm-ctr: 201 ",
             '"K:1e5": 1e5 reads as a number beyond -32768..32767 (fault 6); '
             "every value is read as a number, that of K: (ring keyword) too"),
            (["C:2", long_keyword], "Error 15  at pgm-ctr: 101 ",
             "the words make a command tail of 146 bytes, beyond the 127 it may hold "
             "(fault 15)"),
            (["--init=AT" + "X" * 130], "Error 15  at pgm-ctr: 101 ",
             '"N:AT' + "X" * 76 + '" cut=134: 134 bytes, beyond the 127 an option word may '
             "hold (fault 15)"),
        ]
        for args, report, reason in cases:
            with self.subTest(args=args[0]):
                watch = Watch(self, "stderr", args, com1="/dev/ringsift-none")
                self.assertEqual(watch.wait_exit(10), 2)
                self.assertIn("ringsift: " + reason + "\n", watch.stderr)
                escaped = reason.replace("\\", "\\\\").replace('"', '\\"')
                self.assertEqual(watch.events()[-2:], [
                    'fault report="%s" reason="%s"' % (report, escaped), "end status=2"])

    def test_without_a_log_file_standard_error_holds_the_events_and_no_lost_lines(self):
        # The log's file is only there with --log: without one no line is
        # lost to it, and nothing says so.
        env = dict(os.environ, RINGSIFT_COM1="/dev/ringsift-none")
        got = subprocess.run([PATHS.ringsift, "R:6"], env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=10)
        self.assertEqual(got.returncode, 2)
        err = got.stderr.decode("utf-8").splitlines()
        self.assertEqual([re.sub("^" + STAMP + " ", "", l) for l in err if re.match(STAMP, l)], [
            'fault report="Error 68  at pgm-ctr: 302 " '
            'reason="/dev/ringsift-none: No such file or directory"', "end status=2"])
        self.assertFalse([l for l in err if "could not be written" in l], err)

    def test_modem_text_is_bounded_and_escaped(self):
        watch = Watch(self, "log", ["R:6"], ["--caller-id"])
        watch.modem.wait_for(r"command ATS0=0 X3 V1")
        # A caller name with a control sequence in it, and a name far too long.
        watch.modem.send("call rings=1 on=1 off=4 name=\x1b[2J" + "N" * 100)
        self.assertEqual(watch.wait_exit(20), 0)
        self.assertIn('caller-id name="\\x1B[2J' + "N" * 36 + '" cut=104', watch.events())


if __name__ == "__main__":
    unittest.main()
