"""The port lock of the real ringsift against what any local user can leave
in the lock directory (a private directory of mode 1777, as /run/lock is),
two ringsift taking over one stale lock at once, and flock on the device.

Every row of a table states its outcome: refused (fault 70 with the reason
the explanation line gives) or taken (our lock in place, the watch begun).
Either way nothing is written through a link (a root-only file stays as it
was), nothing planted is changed, no second process gets the port (a
refused run never opens the line), and no run waits on what it finds.
"""

import fcntl
import os
import re
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from harness import PATHS, Run, assert_prompt, clean_end

HERE = os.path.dirname(os.path.abspath(__file__))

LOCKED = 70
INTERRUPTED = 72
NOBODY_ID = 65534
NOBODY = ("setpriv", "--reuid=%d" % NOBODY_ID, "--regid=%d" % NOBODY_ID, "--clear-groups")
# The outcomes of rows whose lock is taken: the run then ends by a key, or
# by SIGTERM (fault 72); either way our lock is removed.
TAKEN, TAKEN_THEN_SIGTERM = "taken", "taken, then SIGTERM"
WATCHES = "watches without a lock"  # a lock directory no one else can write either
# x86_64 system call numbers, as /proc/PID/syscall shows them.
SYSCALLS = {"poll": 7, "kill": 62, "flock": 73, "unlinkat": 263, "linkat": 265}


def said(term):
    """All the program wrote to its terminal, as text: the explanation line
    comes after the screen has ended, in one piece."""
    with term._lock:
        raw = bytes(term.output)
    return raw.decode("utf-8", "replace").replace("\r", "")


def snapshot(path):
    """What sits at path, to show that nothing planted was changed."""
    try:
        info = os.lstat(path)
    except FileNotFoundError:
        return None
    if stat.S_ISLNK(info.st_mode):
        return ("link", os.readlink(path))
    if stat.S_ISREG(info.st_mode):
        with open(path, "rb") as planted:
            return ("file", planted.read(), info.st_uid, stat.S_IMODE(info.st_mode))
    if stat.S_ISDIR(info.st_mode):
        return ("directory", sorted(os.listdir(path)))
    return ("other", stat.S_IFMT(info.st_mode), info.st_rdev)


def lock_pid(path):
    """The pid in a lock file, read as ringsift must read one: never through
    a link, never waiting."""
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise AssertionError("%s is no regular file" % path)
        return int(os.read(fd, 128))
    finally:
        os.close(fd)


def dead_pid():
    gone = subprocess.Popen(["true"])
    gone.wait()
    return gone.pid


def ringsift_pid(run, timeout=10):
    """The pid of ringsift in a run, also when it runs under strace."""
    if run.argv[0] != "strace":
        return run.term.proc.pid
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        tracer = run.term.proc.pid
        with open("/proc/%d/task/%d/children" % (tracer, tracer)) as children:
            traced = children.read().split()
        for child in traced:  # strace starts short-lived children of its own first
            try:
                with open("/proc/%s/comm" % child) as name:
                    if name.read().strip() == "ringsift":
                        return int(child)
            except OSError:
                pass
        time.sleep(0.01)
    raise AssertionError("strace started no ringsift")


def in_syscall(pid, name, argument=None, timeout=10):
    """Waits until the process sits in the system call (stopped there by
    strace's delay, or waiting in it), with argument (index, value) if given."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/syscall" % pid) as current:
                fields = current.read().split()
        except OSError:
            fields = []
        if fields and fields[0] == str(SYSCALLS[name]) and (
                argument is None or int(fields[1 + argument[0]], 16) == argument[1]):
            return
        time.sleep(0.005)
    raise AssertionError("process %d never sat in %s" % (pid, name))


def stopped(pid):
    with open("/proc/%d/stat" % pid) as status:
        return status.read().rsplit(")", 1)[1].split()[0] == "T"


def catches(pid, number):
    """Whether the process has a handler for the signal (or is gone)."""
    try:
        with open("/proc/%d/status" % pid) as status:
            caught = next(l for l in status if l.startswith("SigCgt:")).split()[1]
    except (OSError, StopIteration):
        return True
    return bool(int(caught, 16) >> (number - 1) & 1)


def ended(run, timeout):
    """The exit status and how long the run took to end from now."""
    began = time.monotonic()
    try:
        status = run.term.proc.wait(timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError("still running after %s s; screen:\n%s" % (timeout, run.term.text()))
    took = time.monotonic() - began
    run.term.wait_exit(1)  # the harness reads the last bytes
    return status, took


class Fixture:
    """What the rows share: a root-only file for links to point at, a copy
    of ringsift that nobody may run, live processes of root and of nobody,
    and a pid whose process is gone."""

    def __init__(self, test):
        private = tempfile.TemporaryDirectory()  # 0700: root only
        test.addCleanup(private.cleanup)
        self.secret = os.path.join(private.name, "secret")
        with open(self.secret, "w") as secret:
            secret.write("only root may read or change this\n")
        os.chmod(self.secret, 0o600)
        self.fifo = os.path.join(private.name, "fifo")
        os.mkfifo(self.fifo)
        public = tempfile.TemporaryDirectory()
        test.addCleanup(public.cleanup)
        os.chmod(public.name, 0o755)
        self.nobodys_binary = shutil.copy2(PATHS.ringsift, os.path.join(public.name, "ringsift"))
        os.chmod(self.nobodys_binary, 0o755)
        self.root_sleeper = subprocess.Popen(["sleep", "600"])
        self.nobody_sleeper = subprocess.Popen([*NOBODY, "sleep", "600"])
        for sleeper in (self.root_sleeper, self.nobody_sleeper):
            test.addCleanup(sleeper.wait)
            test.addCleanup(sleeper.kill)
        self.dead = dead_pid()
        self.before = self.secret_state()

    def secret_state(self):
        info = os.stat(self.secret)
        with open(self.secret, "rb") as secret:
            return secret.read(), info.st_size, info.st_mtime_ns, stat.S_IMODE(info.st_mode)


def lock_text(content, owner=0, mode=0o644, age=0, group=None):
    """A plant: a regular file with the given bytes (a function of the
    fixture), of the owner and of the owner's number as its group unless
    another is given."""
    def plant(fixture, path):
        data = content(fixture) if callable(content) else content
        with open(path, "wb") as planted:
            planted.write(data.encode() if isinstance(data, str) else data)
        os.chown(path, owner, owner if group is None else group)
        os.chmod(path, mode)
        if age:
            then = time.time() - age
            os.utime(path, (then, then))
    return plant


def symlink_to(target):
    return lambda fixture, path: os.symlink(target(fixture), path)


def unix_socket(fixture, path):
    with socket.socket(socket.AF_UNIX) as bound:
        bound.bind(path)


def device_node(fixture, path):
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(5, 2))  # what /dev/ptmx is


def fifo(fixture, path):
    os.mkfifo(path, 0o666)


def directory(fixture, path):
    os.mkdir(path)


def empty(age):
    return lock_text("", age=age)


def ten_digits(pid):
    return "%10d\n" % pid


def binary(pid):
    return struct.pack("=i", pid)


class LockRuns(unittest.TestCase):
    def setUp(self):
        self.fixture = Fixture(self)

    def run_ringsift(self, as_nobody=False, paused=False, alongside=None, counted=True):
        """A run in a private lock directory of mode 1777 (not started yet);
        counted among the injected faults when its end is checked as one."""
        prefix = NOBODY if as_nobody else ()
        if paused:  # stops before it becomes ringsift (same pid), until SIGCONT
            prefix = (*prefix, "/bin/sh", "-c", 'kill -STOP $$; exec "$0" "$@"')
        run = Run(self, start=False, argv_prefix=prefix, alongside=alongside, counted=counted,
                  binary=self.fixture.nobodys_binary if as_nobody else None)
        if as_nobody:
            os.chmod(run.device, 0o666)
        self.fixture.device = run.device
        return run

    def start(self, run):
        started = time.monotonic()
        run.start()
        return started

    def start_paused(self, run):
        """Starts a paused run; returns its pid once it has stopped."""
        run.start()
        pid = run.term.proc.pid
        run.term.wait_until(lambda: stopped(pid), 5, "the run to stop before ringsift starts")
        return pid

    def modem_log(self, run):
        """All the modem said until now."""
        run.modem.state()
        return run.modem.log()

    def assert_refused(self, run, started, reason, name):
        ended(run, 5)
        took = time.monotonic() - started
        clean_end(self, run, LOCKED, name, modem_sees_close=False, lock_left=True)
        self.assertRegex(said(run.term), "ringsift: %s: .*%s" % (re.escape(run.device), reason),
                         name)
        # The line was never opened: no process got the port.
        self.assertNotIn("dtr up", self.modem_log(run), name)
        return took

    def assert_taken(self, run, name, end=TAKEN):
        run.watching()
        self.assertEqual(lock_pid(run.lock_path()), ringsift_pid(run), name)
        self.assertEqual(stat.S_IMODE(os.lstat(run.lock_path()).st_mode), 0o644, name)
        if end == TAKEN_THEN_SIGTERM:
            run.term.signal(signal.SIGTERM)
            # After the clean end the process ends by the signal itself.
            clean_end(self, run, INTERRUPTED, name, status=-signal.SIGTERM)
        else:
            run.term.press(b"x")
            clean_end(self, run, None, name, status=1)

    def assert_secret_untouched(self, name):
        self.assertEqual(self.fixture.secret_state(), self.fixture.before,
                         "%s: the root-only file was changed" % name)


class PlantedAtTheLockName(LockRuns):
    """Whatever sits at LCK..<device>: taken as locked unless it is a lock
    whose process is known to be gone."""

    def rows(self):
        f = self.fixture
        live, nobodys_live = f.root_sleeper.pid, f.nobody_sleeper.pid
        any_symlink = r"is a symbolic link, not a lock file: taken as locked"
        locked_by = lambda pid: r"locked by process %d \(" % pid  # noqa: E731
        # (what, the plant, run as nobody, the reason of the refusal or how it is taken)
        return [
            ("a symlink to a root-only file", symlink_to(lambda f: f.secret), False, any_symlink),
            ("a symlink to /dev/ptmx", symlink_to(lambda f: "/dev/ptmx"), False, any_symlink),
            ("a symlink to the port's own device", symlink_to(lambda f: f.device), False,
             any_symlink),
            ("a symlink to a FIFO", symlink_to(lambda f: f.fifo), False, any_symlink),
            ("a dangling symlink", symlink_to(lambda f: "/nonexistent/lock"), False, any_symlink),
            ("a FIFO", fifo, False, r"is a FIFO, not a lock file"),
            ("a directory", directory, False, r"is a directory, not a lock file"),
            ("a device node", device_node, False, r"is a device, not a lock file"),
            ("a socket", unix_socket, False, r"is a socket, not a lock file"),
            ("empty and young", empty(0), False,
             r"is empty and [0-9] s old \(another program may be writing it\): taken as locked"),
            ("empty and an hour old", empty(3600), False, TAKEN),
            ("empty and an hour in the future", empty(-3600), False,
             r"is empty and dated 3[56][0-9][0-9] s in the future "
             r"\(the clock may have been set back\): taken as locked"),
            ('"   1", four bytes of ASCII', lock_text("   1"), False, locked_by(1)),
            ('"  1\\n", four bytes of ASCII', lock_text("  1\n"), False, locked_by(1)),
            ('"0001", four digits', lock_text("0001"), False, locked_by(1)),
            ('"001\\n", three digits and a line feed', lock_text("001\n"), False, locked_by(1)),
            ("a live pid without blanks or line feed", lock_text(str(live)), False,
             locked_by(live)),
            ("ten digits of a live pid", lock_text(ten_digits(live)), False, locked_by(live)),
            ("a binary live pid", lock_text(binary(live)), False, locked_by(live)),
            ("ten digits of a dead pid", lock_text(ten_digits(f.dead)), False,
             TAKEN_THEN_SIGTERM),
            ("a binary dead pid", lock_text(binary(f.dead)), False, TAKEN),
            ("text that is no pid", lock_text("ringsift\n"), False,
             r"holds no process id: taken as locked"),
            ("four bytes that are no pid", lock_text("12ab"), False, r"holds no process id"),
            ("4 KiB of digits", lock_text("1" * 4096), False,
             r"is too large for a lock file \(4096 bytes\)"),
            ("root's 0600 lock, run as nobody", lock_text(ten_digits(live), mode=0o600), True,
             r"cannot be read \(Permission denied\): taken as locked"),
            ("root's live lock, run as nobody", lock_text(ten_digits(live)), True, locked_by(live)),
            ("root's dead lock, run as nobody", lock_text(ten_digits(f.dead)), True,
             r"was left by process %d, which is gone, but may not be removed "
             r"\(Operation not permitted\)" % f.dead),
            # nobody may not open the device (root's, group tty): test_port.py.
            ("nobody's live lock, run as nobody", lock_text(ten_digits(nobodys_live),
                                                           owner=NOBODY_ID), True,
             locked_by(nobodys_live)),
            ("nobody's dead lock", lock_text(ten_digits(f.dead), owner=NOBODY_ID), False, TAKEN),
        ]

    def test_each_planted_file(self):
        for what, plant, as_nobody, reason in self.rows():
            with self.subTest(what):
                run = self.run_ringsift(as_nobody)
                plant(self.fixture, run.lock_path())
                planted = snapshot(run.lock_path())
                names = sorted(os.listdir(run.lock_dir.name))
                started = self.start(run)
                if reason in (TAKEN, TAKEN_THEN_SIGTERM):
                    self.assert_taken(run, what, end=reason)
                    self.assertEqual(os.listdir(run.lock_dir.name), [], what)
                else:
                    took = self.assert_refused(run, started, reason, what)
                    assert_prompt(self, took, 5.0, what)
                    self.assertEqual(snapshot(run.lock_path()), planted, what)
                    self.assertEqual(sorted(os.listdir(run.lock_dir.name)), names,
                                     "%s: a temporary file was left" % what)
                    print("%s: refused in %.2f s" % (what, took), flush=True)
                self.assert_secret_untouched(what)
                run.close()


class PlantedAtEveryTemporaryName(LockRuns):
    """LCK..<device>.<pid> for every pid the kernel can give: our temporary
    lock is created with O_EXCL and another name is taken, so the lock is
    taken and nothing planted is opened, followed or changed."""

    def plant_everywhere(self, run, pid, plant):
        with open("/proc/sys/kernel/pid_max") as limit:
            pid_max = int(limit.read())
        pids = set(range(1, min(pid_max, 65536) + 1)) | {pid}
        for each in pids:
            plant(self.fixture, "%s.%d" % (run.lock_path(), each))
        return len(pids)

    def planted(self, what, plant, as_nobody=False):
        run = self.run_ringsift(as_nobody, paused=True)
        pid = self.start_paused(run)
        planting = time.monotonic()
        count = self.plant_everywhere(run, pid, plant)
        print("%s: %d planted in %.2f s" % (what, count, time.monotonic() - planting), flush=True)
        before = {name: snapshot(os.path.join(run.lock_dir.name, name))
                  for name in os.listdir(run.lock_dir.name)}
        os.kill(pid, signal.SIGCONT)
        self.assert_taken(run, what)
        after = {name: snapshot(os.path.join(run.lock_dir.name, name))
                 for name in os.listdir(run.lock_dir.name)}
        self.assertEqual(after, before, "%s: a plant was changed or a file left" % what)
        self.assert_secret_untouched(what)
        run.close()

    # One method a kind of plant, so that CTest runs them side by side.
    def test_symlinks_to_a_root_only_file(self):
        self.planted("symlinks to a root-only file", symlink_to(lambda f: f.secret))

    def test_symlinks_to_a_root_only_file_run_as_nobody(self):
        self.planted("symlinks to a root-only file, run as nobody",
                     symlink_to(lambda f: f.secret), as_nobody=True)

    def test_symlinks_to_dev_ptmx(self):
        self.planted("symlinks to /dev/ptmx", symlink_to(lambda f: "/dev/ptmx"))

    def test_fifos(self):
        self.planted("FIFOs", fifo)

    def test_directories(self):
        self.planted("directories", directory)


class ReplacedWhileWatching(LockRuns):
    """At the end our lock is removed only if it still is a regular file
    holding our pid; whatever replaced it is left as it is, and looking at it
    does not wait."""

    def test_each_replacement(self):
        elsewhere = tempfile.TemporaryDirectory()
        self.addCleanup(elsewhere.cleanup)
        ours = os.path.join(elsewhere.name, "our-pid")
        live = self.fixture.root_sleeper.pid
        for what, replace in (
                ("a FIFO", fifo),
                ("a symlink to a file holding our pid", symlink_to(lambda f: ours)),
                ("a lock of another live process", lock_text(ten_digits(live)))):
            with self.subTest(what):
                run = self.run_ringsift()
                self.start(run)
                run.watching()
                with open(ours, "w") as file:
                    file.write(ten_digits(run.term.proc.pid))
                os.unlink(run.lock_path())
                replace(self.fixture, run.lock_path())
                replaced = snapshot(run.lock_path())
                run.term.press(b"x")
                clean_end(self, run, None, what, status=1, lock_left=True, timeout=5)
                self.assertEqual(snapshot(run.lock_path()), replaced, what)
                run.close()


class LockDirectory(LockRuns):
    """A lock directory that cannot be used is named in one line before the
    screen starts; the run goes on without a lock only where no one else
    can make one there either, and is refused otherwise."""

    def test_each_directory(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        os.chmod(scratch.name, 0o755)

        def made(name, mode, owner=0, group=0, lock=None):
            path = os.path.join(scratch.name, name)
            os.mkdir(path)
            if lock is not None:
                lock_text(lock)(self.fixture, os.path.join(path, lock_name(self.fixture.device)))
            os.chown(path, owner, group)
            os.chmod(path, mode)
            return path

        a_file = os.path.join(scratch.name, "a-file")
        open(a_file, "w").close()
        live = self.fixture.root_sleeper.pid
        without = r"; the port is used without a lock file, as no other user can make one there"
        refused = r" and other users may write there; the port will be refused \(fault 70\)"
        denied = r"cannot be used \(Permission denied\)"
        # (what, the directory, run as nobody, the start-up line, the refusal or WATCHES)
        rows = [
            ("missing", lambda: os.path.join(scratch.name, "missing"), False,
             r"does not exist" + without, WATCHES),
            ("a regular file", lambda: a_file, False, r"is not a directory" + without, WATCHES),
            ("root's, mode 755, run as nobody", lambda: made("root-755", 0o755), True,
             denied + without, WATCHES),
            ("root's, mode 755, with root's live lock, run as nobody",
             lambda: made("root-755-locked", 0o755, lock=ten_digits(live)), True,
             denied + without, r"locked by process %d" % live),
            ("root's, mode 775, run as nobody", lambda: made("root-775", 0o775), True,
             denied + refused, denied + r" and other users may write there"),
            ("another user's, mode 755, run as nobody",
             lambda: made("other-755", 0o755, owner=12345, group=12345), True,
             denied + refused, denied + r" and other users may write there"),
        ]
        for what, path, as_nobody, line, outcome in rows:
            with self.subTest(what):
                run = self.run_ringsift(as_nobody)
                run.env["RINGSIFT_LOCK_DIR"] = path()
                directory_before = snapshot(run.env["RINGSIFT_LOCK_DIR"])
                started = self.start(run)
                run.term.wait_until(lambda: "ringsift: the lock directory" in said(run.term), 5,
                                    "the start-up line")
                start_up = said(run.term).split("\n", 1)[0]
                self.assertRegex(start_up, "^ringsift: the lock directory %s %s$"
                                 % (re.escape(run.env["RINGSIFT_LOCK_DIR"]), line), what)
                if outcome == WATCHES:
                    run.watching()
                    run.term.press(b"x")
                    clean_end(self, run, None, what, status=1)
                else:
                    self.assert_refused(run, started, outcome, what)
                self.assertEqual(snapshot(run.env["RINGSIFT_LOCK_DIR"]), directory_before, what)
                run.close()

    def test_a_usable_directory_gives_no_line(self):
        run = self.run_ringsift()
        self.start(run)
        run.watching()
        self.assertNotIn("lock directory", said(run.term))
        run.term.press(b"x")
        clean_end(self, run, None, "a usable lock directory", status=1)


def lock_name(device):
    return "LCK.." + device[len("/dev/"):].replace("/", "_")


class NothingWaits(LockRuns):
    """Plants that would block an open() or read() end the run at once,
    and a stopping signal sent meanwhile ends it within a fraction of a
    second."""

    def test_sigterm_against_each_plant_that_could_block(self):
        everywhere = PlantedAtEveryTemporaryName.plant_everywhere
        for what, at_lock_name, plant in (("a FIFO as the lock", True, fifo),
                                          ("a symlink to /dev/ptmx as the lock", True,
                                           symlink_to(lambda f: "/dev/ptmx")),
                                          ("FIFOs at every temporary name", False, fifo)):
            with self.subTest(what):
                run = self.run_ringsift(paused=True, counted=False)
                pid = self.start_paused(run)
                if at_lock_name:
                    plant(self.fixture, run.lock_path())
                else:
                    everywhere(self, run, pid, plant)
                os.kill(pid, signal.SIGCONT)
                # From when ringsift has its handlers (under the sanitizers,
                # on a loaded machine, its start once took longer than the
                # pause), whatever it does by then, a stop must end it.
                run.term.wait_until(lambda: catches(pid, signal.SIGTERM), 10,
                                    "ringsift's signal handlers")
                time.sleep(0.5)
                run.term.signal(signal.SIGTERM)
                status, took = ended(run, 5)
                print("%s: ended %.2f s after SIGTERM" % (what, took), flush=True)
                assert_prompt(self, took, 0.5, what)
                report = re.search(r"Error (70|72)  at pgm-ctr:", run.term.text())
                self.assertIsNotNone(report, what)
                # Refused already (70, status 2), or stopped: then ended by SIGTERM.
                self.assertEqual(status, 2 if report.group(1) == "70" else -signal.SIGTERM, what)
                self.assertEqual(run.term.restored(), [], what)
                run.close()

    def test_a_stale_lock_another_process_keeps_flocked_is_refused_soon_or_ended_by_sigterm(self):
        for signalled in (False, True):
            with self.subTest(signalled=signalled):
                run = self.run_ringsift()
                lock_text(ten_digits(self.fixture.dead))(self.fixture, run.lock_path())
                held = os.open(run.lock_path(), os.O_RDONLY)
                fcntl.flock(held, fcntl.LOCK_EX)
                started = self.start(run)
                if signalled:
                    # In the short wait for the other taker: poll() with a 10 ms timeout.
                    in_syscall(run.term.proc.pid, "poll", argument=(2, 10))
                    run.term.signal(signal.SIGTERM)
                    status, took = ended(run, 5)
                    assert_prompt(self, took, 0.5, "the end after SIGTERM")
                    clean_end(self, run, INTERRUPTED, "SIGTERM while another holds the stale lock",
                              modem_sees_close=False, lock_left=True, status=-signal.SIGTERM)
                else:
                    took = self.assert_refused(run, started,
                                               r"is being taken over by another process",
                                               "a stale lock kept flocked")
                    assert_prompt(self, took, 5.0, "the refusal")
                self.assertEqual(snapshot(run.lock_path())[1],
                                 ten_digits(self.fixture.dead).encode())
                self.assertEqual(os.listdir(run.lock_dir.name),
                                 [os.path.basename(run.lock_path())],
                                 "a temporary file was left")
                os.close(held)
                run.close()


class StaleTakeover(LockRuns):
    """Two ringsift that find the same stale lock: exactly one gets the
    port, and the lock decides it (the other is refused by the lock, not by
    the device's flock). strace holds one of them at each step of its
    takeover (judging the pid, flock on the stale lock, removing it, linking
    its own) while the other runs through."""

    DELAY_S = 2

    def delayed(self, run, syscall, nth):
        delay_us = self.DELAY_S * 1_000_000
        run.argv[:0] = ["strace", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
                        "inject=%s:delay_enter=%d:when=%d" % (syscall, delay_us, nth)]
        return run

    def stale_lock(self, run):
        lock_text(ten_digits(dead_pid()))(self.fixture, run.lock_path())

    def assert_one_took_the_port(self, winner, losers, reason):
        winner_pid = ringsift_pid(winner)
        self.assertEqual(lock_pid(winner.lock_path()), winner_pid)
        for loser in losers:
            status, _ = ended(loser, 10)
            self.assertEqual(status, 2)
            self.assertIn("Error 70  at pgm-ctr:", loser.term.text())
            self.assertRegex(said(loser.term), reason % {"winner": winner_pid})
        winner.term.press(b"x")
        self.assertEqual(winner.term.wait_exit(5), 1)
        self.assertFalse(os.path.exists(winner.lock_path()))
        self.assertEqual(self.modem_log(winner).count("command ATS0=0 X3 V1"), 1,
                         "more than one took the port")

    def test_a_taker_held_at_each_step(self):
        locked_by = r"locked by process %(winner)d \("
        # (the step held, which call of it, who gets the port, the loser's reason)
        for syscall, nth, winner, reason in (
                ("kill", 1, "second", locked_by), ("flock", 1, "second", locked_by),
                ("unlinkat", 1, "held", r"is being taken over by another process"),
                ("linkat", 2, "second", locked_by)):
            with self.subTest(step=syscall):
                held = self.delayed(self.run_ringsift(counted=False), syscall, nth)
                self.stale_lock(held)
                self.start(held)
                in_syscall(ringsift_pid(held), syscall)
                second = self.run_ringsift(alongside=held, counted=False)
                self.start(second)
                if winner == "second":
                    second.watching()
                    self.assert_one_took_the_port(second, [held], reason)
                else:
                    held.watching()
                    self.assert_one_took_the_port(held, [second], reason)
                second.close()
                held.close()


class Flock(LockRuns):
    """flock(LOCK_EX | LOCK_NB) on the device, both ways, with a stand-in
    for a careful serial tool."""

    def holder(self, device):
        tool = subprocess.Popen([sys.executable, os.path.join(HERE, "flock_holder.py"), device],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(tool.stdout.close)
        self.addCleanup(tool.wait)
        self.addCleanup(tool.stdin.close)
        return tool

    def test_a_device_another_program_holds_is_refused(self):
        run = self.run_ringsift()
        tool = self.holder(run.device)
        self.assertEqual(tool.stdout.readline().strip(), "holding")
        started = self.start(run)
        clean_end(self, run, LOCKED, "a device another program holds", modem_sees_close=False)
        assert_prompt(self, time.monotonic() - started, 5.0, "the end")
        self.assertRegex(said(run.term), r"ringsift: %s: locked by another program \(flock\)"
                         % re.escape(run.device))
        self.assertNotIn("command ATS0=0", run.modem.log())
        self.assertIsNone(tool.poll(), "the other program lost the port")

    def test_a_device_ringsift_watches_is_refused_to_another_program(self):
        run = self.run_ringsift()
        self.start(run)
        run.watching()
        tool = self.holder(run.device)
        self.assertEqual(tool.stdout.readline().strip(), "locked")
        self.assertEqual(tool.wait(5), 1)
        time.sleep(0.3)
        self.assertIsNone(run.term.proc.poll(), "ringsift stopped watching")
        run.term.press(b"x")
        clean_end(self, run, None, "another program refused while ringsift watched", status=1)
        # The flock went with ringsift's end.
        tool = self.holder(run.device)
        self.assertEqual(tool.stdout.readline().strip(), "holding")
        tool.stdin.close()
        self.assertEqual(tool.wait(5), 0)


if __name__ == "__main__":
    unittest.main()
