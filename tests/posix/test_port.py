"""The port of the real ringsift as other programs and other users meet it:
every name the device goes by locked, the device opened once and locked as
opened (a link swapped at the worst moment, held there by strace), other
openers kept off while it watches (TIOCEXCL), and locks planted by users
who could never use the port."""

import errno
import os
import re
import subprocess
import tempfile
import time
import unittest

from harness import PATHS, Modem, clean_end
from test_lock import (LOCKED, NOBODY, NOBODY_ID, LockRuns, fifo, lock_pid, lock_text,
                       ringsift_pid, said, snapshot, symlink_to, ten_digits)

DAEMON_ID = 1  # a user of its own group, not in nobody's


def lock_name(path):
    """The lock file name for a path, as ringsift makes it."""
    if path.startswith("/dev/"):
        path = path[len("/dev/"):]
    return "LCK.." + path.replace("/", "_")


def opened_as_nobody(device):
    """The errno of opening the device as nobody, 0 when it opens."""
    probe = ("import os, sys\n"
             "try:\n"
             "    os.close(os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK))\n"
             "except OSError as e:\n"
             "    sys.exit(e.errno)\n")
    return subprocess.run([*NOBODY, "/usr/bin/python3", "-c", probe, device], timeout=10).returncode


class LinkedRun(LockRuns):
    """A run given a link to the modem's device, in a folder of the test's own."""

    def linked_run(self, **kwargs):
        run = self.run_ringsift(**kwargs)
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        os.chmod(folder.name, 0o755)
        run.link = os.path.join(folder.name, "modem")
        os.symlink(run.device, run.link)
        run.real_device = run.device
        run.use_device(run.link)
        run.names = [lock_name(run.real_device), lock_name(run.link)]
        return run

    def paths(self, run):
        return [os.path.join(run.lock_dir.name, name) for name in run.names]


class LockNames(LinkedRun):
    """Given a link (/dev/modem, /dev/serial/by-id/...), the device is locked
    under its own name and under the link's: other programs lock the name
    they opened."""

    def test_both_names_are_locked_while_watching_and_removed_at_the_end(self):
        run = self.linked_run()
        self.start(run)
        run.watching()
        pid = ringsift_pid(run)
        self.assertEqual([lock_pid(path) for path in self.paths(run)], [pid, pid])
        self.assertEqual(sorted(os.listdir(run.lock_dir.name)), sorted(run.names))
        run.term.press(b"x")
        clean_end(self, run, None, "both names locked", status=1)
        self.assertEqual(os.listdir(run.lock_dir.name), [])

    def test_a_live_lock_under_either_name_keeps_it_off(self):
        live = self.fixture.root_sleeper.pid
        for held in (0, 1):
            with self.subTest(held=("the device's name", "the link's name")[held]):
                run = self.linked_run()
                planted = self.paths(run)[held]
                lock_text(ten_digits(live))(self.fixture, planted)
                started = self.start(run)
                self.assert_refused(run, started, r"locked by process %d \(%s\)"
                                    % (live, re.escape(planted)), "held %d" % held)
                # The other name's lock, if it was taken first, went with the refusal.
                self.assertEqual(os.listdir(run.lock_dir.name), [os.path.basename(planted)])
                self.assertEqual(lock_pid(planted), live)
                run.close()


class OpenedOnceLockedAsOpened(LinkedRun):
    """The link is swapped to another device at the worst moments: strace
    holds ringsift at its look at the name after locking, before the look
    and after it. What is watched is always what was locked; the other
    device is never opened."""

    DELAY_US = 2_000_000
    NEWFSTATAT = 262  # x86_64

    def held_at_the_last_look(self, run, when):
        # Every stat of the link's path (and of descriptors of what it leads
        # to, such as the held node) is held; the look after locking is the
        # one by path (AT_FDCWD) once both locks are there.
        run.argv[:0] = ["strace", "-o", "/dev/null", "-P", run.link, "-e", "trace=newfstatat",
                        "-e", "inject=newfstatat:%s=%d" % (when, self.DELAY_US)]

    def held_now(self, run, pid):
        return (all(os.path.exists(path) for path in self.paths(run)) and
                in_syscall_now(pid, self.NEWFSTATAT, AT_FDCWD))

    def swap_when_held(self, run, other):
        pid = ringsift_pid(run)
        deadline = time.monotonic() + 15
        # Held, not passing through: the same call seen again a little later.
        while not (self.held_now(run, pid) and time.sleep(0.05) is None and
                   self.held_now(run, pid)):
            self.assertLess(time.monotonic(), deadline, "never held after locking")
            time.sleep(0.005)
        swapped = run.link + ".new"
        os.symlink(other.device, swapped)
        os.rename(swapped, run.link)
        return pid

    def other_modem(self):
        other = Modem(PATHS.modem)
        self.addCleanup(other.close)
        return other

    def assert_never_opened(self, *modems):
        for modem in modems:
            modem.state()
            self.assertNotIn("dtr up", modem.log())

    def test_swapped_after_locking_is_refused(self):
        run = self.linked_run(counted=False)
        other = self.other_modem()
        self.held_at_the_last_look(run, "delay_enter")
        self.start(run)
        self.swap_when_held(run, other)
        self.assertEqual(run.term.wait_exit(15), 2)
        self.assertIn("Error %d  at pgm-ctr:" % LOCKED, run.term.text())
        self.assertRegex(said(run.term), r"ringsift: %s: the name led to another device while it "
                         r"was being locked" % re.escape(run.link))
        self.assertEqual(os.listdir(run.lock_dir.name), [], "a lock was left")
        self.assert_never_opened(run.modem, other)

    def test_swapped_after_the_last_look_the_locked_device_is_the_one_watched(self):
        run = self.linked_run(counted=False)
        other = self.other_modem()
        self.held_at_the_last_look(run, "delay_exit")
        self.start(run)
        pid = self.swap_when_held(run, other)
        run.watching()  # on the device that was locked; keys count once the watch shows
        self.assertEqual([lock_pid(path) for path in self.paths(run)], [pid, pid])
        run.term.press(b"x")
        self.assertEqual(run.term.wait_exit(10), 1)
        self.assertEqual(os.listdir(run.lock_dir.name), [])
        self.assert_never_opened(other)


AT_FDCWD = -100


def in_syscall_now(pid, number, first_argument):
    """Whether the process sits in that system call with that first argument."""
    try:
        with open("/proc/%d/syscall" % pid) as current:
            fields = current.read().split()
    except OSError:
        return False
    if len(fields) < 2 or fields[0] != str(number):
        return False
    value = int(fields[1], 16)
    for bits in (32, 64):  # shown as a 32- or a 64-bit word
        if value == first_argument % (1 << bits):
            return True
    return False


class Exclusive(LockRuns):
    """While ringsift watches, no other program opens the line (TIOCEXCL),
    whatever locks it ignores; root still can. The flag goes with the run."""

    def test_another_program_cannot_open_the_line_while_it_is_watched(self):
        run = self.run_ringsift()
        os.chmod(run.device, 0o666)  # nobody's open is refused for no other reason
        self.assertEqual(opened_as_nobody(run.device), 0)
        self.start(run)
        run.watching()
        self.assertEqual(opened_as_nobody(run.device), errno.EBUSY)
        os.close(os.open(run.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK))  # root
        run.term.press(b"x")
        clean_end(self, run, None, "exclusive while watching", status=1)
        # The host program started next opens it, as anyone may.
        self.assertEqual(opened_as_nobody(run.device), 0)


class LocksThatMeanNothing(LockRuns):
    """A lock counts only if its maker may open the device: root, the
    device's owner, a process that had the device's group (the lock's group
    is the device's), a member of that group, or anyone when its mode lets
    every user read and write it. Any other user's lock is said in one line and
    ignored: replaced where ringsift may remove it, else left beside a watch
    that has flock and TIOCEXCL."""

    REPLACED, BESIDE = "replaced", "watched beside it"

    def rows(self):
        f = self.fixture
        nobodys = lambda content: lock_text(content, owner=NOBODY_ID)  # noqa: E731
        locked_by = r"locked by process %d \(" % f.nobody_sleeper.pid

        def owned(plant, uid):
            def planted(fixture, path):
                plant(fixture, path)
                os.lchown(path, uid, uid)
            return planted

        def full_directory(fixture, path):
            os.mkdir(path)
            open(os.path.join(path, "inside"), "w").close()
            os.chown(path, NOBODY_ID, NOBODY_ID)

        root_tty = (0, 5, 0o620)  # as a pseudo-terminal is made: root's, group tty
        nobodys_group = (0, NOBODY_ID, 0o660)
        # (what, the plant, the device's owner, group and mode, run as nobody, outcome)
        return [
            ("nobody's live lock", nobodys(ten_digits(f.nobody_sleeper.pid)), root_tty, False,
             self.REPLACED),
            ('nobody\'s "abcd"', nobodys("abcd"), root_tty, False, self.REPLACED),
            ("nobody's empty lock of now", nobodys(""), root_tty, False, self.REPLACED),
            ("nobody's FIFO", owned(fifo, NOBODY_ID), root_tty, False, self.REPLACED),
            ("nobody's symlink to a root-only file",
             owned(symlink_to(lambda fx: fx.secret), NOBODY_ID), root_tty, False, self.REPLACED),
            ("nobody's directory with a file in it", full_directory, root_tty, False, self.BESIDE),
            ("daemon's live lock, run as nobody (a lock it may not remove)",
             lock_text(ten_digits(f.root_sleeper.pid), owner=DAEMON_ID), nobodys_group, True,
             self.BESIDE),
            ("nobody's live lock, the device in nobody's group",
             nobodys(ten_digits(f.nobody_sleeper.pid)), nobodys_group, False, locked_by),
            ("nobody's live lock, the device open to every user",
             nobodys(ten_digits(f.nobody_sleeper.pid)), (0, 5, 0o666), False, locked_by),
            ("daemon's live lock made with the device's group (as a setgid program makes it)",
             lock_text(ten_digits(f.nobody_sleeper.pid), owner=DAEMON_ID, group=5), root_tty,
             False, locked_by),
            ("nobody's live lock, the device nobody's own",
             nobodys(ten_digits(f.nobody_sleeper.pid)), (NOBODY_ID, 5, 0o600), False, locked_by),
            ("root's text, the device root's alone", lock_text("abcd"), (0, 0, 0o600), False,
             r"holds no process id: taken as locked"),
        ]

    def test_each_lock_and_device(self):
        for what, plant, (uid, gid, mode), as_nobody, outcome in self.rows():
            with self.subTest(what):
                run = self.run_ringsift(as_nobody)
                os.chown(run.device, uid, gid)
                os.chmod(run.device, mode)
                plant(self.fixture, run.lock_path())
                planted = snapshot(run.lock_path())
                started = self.start(run)
                ignored = (r"ringsift: %s was made by [a-z]+ \(uid \d+\), who may not open %s: "
                           r"ignored" % (re.escape(run.lock_path()), re.escape(run.device)))
                if outcome not in (self.REPLACED, self.BESIDE):
                    self.assert_refused(run, started, outcome, what)
                    self.assertEqual(snapshot(run.lock_path()), planted, what)
                    self.assertNotRegex(said(run.term), ignored, what)
                    run.close()
                    continue
                run.watching()
                if outcome == self.REPLACED:
                    self.assertEqual(lock_pid(run.lock_path()), ringsift_pid(run), what)
                else:
                    self.assertEqual(snapshot(run.lock_path()), planted, what)
                run.term.press(b"x")
                clean_end(self, run, None, what, status=1, lock_left=outcome == self.BESIDE)
                said_lines = [line for line in said(run.term).split("\n")
                              if re.search(ignored, line)]
                self.assertEqual(len(said_lines), 1, "%s: one line, in:\n%s"
                                 % (what, said(run.term)))
                if outcome == self.REPLACED:
                    self.assertTrue(said_lines[0].endswith("ignored and replaced"), said_lines)
                    self.assertEqual(os.listdir(run.lock_dir.name), [], what)
                else:
                    self.assertRegex(said_lines[0], r", but may not be removed: the port is used "
                                     r"without LCK\.\.", what)
                    self.assertEqual(snapshot(run.lock_path()), planted, what)
                self.assert_secret_untouched(what)
                run.close()


if __name__ == "__main__":
    unittest.main()
