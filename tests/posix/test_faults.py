"""Faults injected into runs of the real ringsift on Linux; every one must
end cleanly (see faults.clean_end): the report line, the port closed, the
lock removed, the terminal restored."""

import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from harness import PATHS, TALLY, FullLine, Run, assert_prompt, clean_end

# Fault numbers and locations as the program reports them.
DEVICE_IO_ERROR, DEVICE_UNAVAILABLE, PERMISSION_DENIED, INTERRUPTED = 57, 68, 70, 72
PORT_WRITE = 305


class OpeningTheLine(unittest.TestCase):
    def test_a_device_that_is_missing_or_no_serial_line_is_fault_68_before_the_line_is_used(self):
        with tempfile.TemporaryDirectory() as scratch:
            plain = os.path.join(scratch, "plain-file")
            open(plain, "w").close()
            fifo = os.path.join(scratch, "fifo")  # opening it would wait for a writer
            os.mkfifo(fifo)
            ptmx_link = os.path.join(scratch, "modem")
            os.symlink("/dev/ptmx", ptmx_link)
            master = ("not a serial line: a pseudo-terminal master makes a new pseudo-terminal "
                      "at each open")
            for device, why in (("/dev/ringsift-none", "No such file or directory"),
                                ("/dev/null", "not a serial line (a character device that is no "
                                              "terminal)"),
                                ("/dev/ptmx", master), (ptmx_link, master),
                                ("/dev/tty", "not a serial line: /dev/tty is whatever terminal"),
                                ("/dev/console", "not a serial line: the system console"),
                                (plain, "not a serial device (a regular file)"),
                                (scratch, "not a serial device (a directory)"),
                                (fifo, "not a serial device (a FIFO)")):
                with self.subTest(device=device):
                    run = Run(self, device=device, counted=True)
                    clean_end(self, run, DEVICE_UNAVAILABLE, "device %s" % device,
                              modem_sees_close=False)
                    # The explanation as written: the screen would wrap a long one.
                    written = bytes(run.term.output).decode("utf-8", "replace")
                    self.assertIn("ringsift: %s: %s" % (device, why), written)
                    self.assertNotIn("dtr up", run.modem.log())
                    run.close()

    def test_a_port_that_may_not_be_opened_is_fault_70(self):
        # root opens any device, so root makes the run as nobody; anyone
        # else is refused a device without permissions.
        if os.geteuid() == 0:
            # nobody may not reach the build tree: run a copy from /tmp.
            copy = tempfile.TemporaryDirectory()
            self.addCleanup(copy.cleanup)
            os.chmod(copy.name, 0o755)
            binary = shutil.copy2(PATHS.ringsift, os.path.join(copy.name, "ringsift"))
            os.chmod(binary, 0o755)
            run = Run(self, argv_prefix=("setpriv", "--reuid=65534", "--regid=65534",
                                         "--clear-groups"), binary=binary, counted=True)
        else:
            run = Run(self, start=False, counted=True)
            os.chmod(run.device, 0)
            run.start()
        clean_end(self, run, PERMISSION_DENIED, "permission denied", modem_sees_close=False)
        self.assertNotIn("dtr up", run.modem.log())

    # Locks, live, stale and planted: test_lock.py.


class TheLineFails(unittest.TestCase):
    def test_a_modem_pulled_out_in_each_phase_is_fault_57_at_once(self):
        for phase in ("watch", "ring window", "hold-off"):
            with self.subTest(phase=phase):
                run = Run(self, ["R:10", "W:60"], counted=True)
                {"watch": run.watching, "ring window": run.in_ring_window,
                 "hold-off": run.in_hold_off}[phase]()
                run.modem.send("unplug")
                pulled = time.monotonic()
                clean_end(self, run, DEVICE_IO_ERROR, "modem pulled out in the %s" % phase,
                          modem_sees_close=False, timeout=5)
                # Noticed within a poll, not at the end of a 60 s hold-off.
                assert_prompt(self, time.monotonic() - pulled, 3.0, "the end")
                run.close()

    def test_the_other_end_of_the_line_closing_with_its_process_is_fault_57(self):
        run = Run(self, counted=True)
        run.watching()
        run.modem.proc.kill()  # the kernel closes the other end of the pseudo-terminal
        clean_end(self, run, DEVICE_IO_ERROR, "the other end of the line closed",
                  modem_sees_close=False, timeout=5)

    def test_the_line_failing_after_the_answer_string_ends_with_the_outcomes_status(self):
        # The modem has been told to answer: a loop must still start its host
        # program. The report is the real one, on the screen and in the log.
        for outcome, status in (("a key", 1), ("a recognised call", 0)):
            with self.subTest(outcome=outcome):
                log = os.path.join(tempfile.mkdtemp(), "events.log")
                self.addCleanup(shutil.rmtree, os.path.dirname(log))
                run = Run(self, ["R:6", "--log=" + log], counted=True)
                run.watching()
                if status == 1:
                    run.term.press(b"k")
                else:
                    run.modem.send("call rings=1 on=0.5 off=30")
                run.modem.wait_for(r"command ATS0=1$", 15)
                run.modem.proc.kill()  # during the tones: the line hangs up
                clean_end(self, run, DEVICE_IO_ERROR, "the line failing after %s" % outcome,
                          status=status, modem_sees_close=False)
                with open(log) as events:
                    lines = events.read()
                self.assertRegex(lines, r'fault report="Error 57  at pgm-ctr: 902 " reason="the '
                                        r'line on \S+ failed')
                self.assertIn("end status=%d" % status, lines)
                run.close()

    def test_a_write_that_fails_at_the_hand_over_is_fault_57_at_the_write(self):
        # A line of our own whose other end takes nothing more: its output
        # buffer is filled before the key is pressed, so the answer string
        # cannot go and the write gives up.
        line = FullLine(self)
        run = Run(self, start=False, counted=True)
        run.use_device(line.device)
        term = run.start()
        self.assertTrue(line.read_until(b"ATS0=0 X3 V1\r"))
        term.wait_until(lambda: term.row(21)[26] == "\u25ba", 5, "the watch marks")
        stuffed = line.fill()
        self.assertGreater(stuffed, 0)
        term.press(b"k")
        clean_end(self, run, DEVICE_IO_ERROR, "a write that fails at the hand-over",
                  location=PORT_WRITE, modem_sees_close=False, timeout=15)
        # The port is closed: once our own descriptor goes too, nobody holds the line.
        os.close(line.slave)
        probe = select.poll()
        probe.register(line.master, select.POLLIN)
        self.assertTrue(any(ev & select.POLLHUP for _, ev in probe.poll(1000)))


class Signals(unittest.TestCase):
    def stop_in_each_phase(self, number, how, phases=("watch", "ring window", "hold-off")):
        for phase in phases:
            with self.subTest(phase=phase):
                run = Run(self, ["R:10", "W:60"], counted=True)
                {"watch": run.watching, "ring window": run.in_ring_window,
                 "hold-off": run.in_hold_off}[phase]()
                if number is None:
                    run.term.press(b"\x03")  # Ctrl-C typed: the terminal sends SIGINT
                else:
                    run.term.signal(number)
                # After the clean end the process ends by the signal itself.
                clean_end(self, run, INTERRUPTED, "%s in the %s" % (how, phase), timeout=5,
                          status=-(number or signal.SIGINT))
                run.close()

    def test_sigint(self):
        self.stop_in_each_phase(signal.SIGINT, "SIGINT")

    def test_sigterm(self):
        self.stop_in_each_phase(signal.SIGTERM, "SIGTERM")

    def test_sighup(self):
        self.stop_in_each_phase(signal.SIGHUP, "SIGHUP")

    def test_ctrl_c_typed(self):
        self.stop_in_each_phase(None, "Ctrl-C typed", phases=("watch",))


# signal(7): the default action of these neither ends the process nor can
# be changed (SIGKILL, SIGSTOP), or ringsift ignores them on purpose: a
# write they would end is a write that fails (SIGPIPE, SIGXFSZ).
NOT_ENDING = {signal.SIGCHLD, signal.SIGCONT, signal.SIGSTOP, signal.SIGTSTP, signal.SIGTTIN,
              signal.SIGTTOU, signal.SIGURG, signal.SIGWINCH, signal.SIGKILL, signal.SIGPIPE,
              signal.SIGXFSZ}
# Every other signal ends the process by default; glibc keeps 32 and 33 for
# itself, so the real-time ones start at SIGRTMIN.
STANDARD_ENDING = [n for n in range(1, 32) if n not in NOT_ENDING]
REAL_TIME = list(range(signal.SIGRTMIN, signal.SIGRTMAX + 1))


class EverySignal(unittest.TestCase):
    """Each signal whose default ends the process, sent in the watch, ends
    it through the one end: fault 72, the lock removed, the terminal
    restored, a line naming the signal, then the signal again (128 + n)."""

    def send_each(self, numbers):
        for number in numbers:
            name = signal.Signals(number).name if number < signal.SIGRTMIN else \
                "SIGRTMIN" + ("+%d" % (number - signal.SIGRTMIN) if number > signal.SIGRTMIN else "")
            with self.subTest(signal=name):
                run = Run(self, counted=True)
                run.watching()
                run.term.signal(number)
                clean_end(self, run, INTERRUPTED, name, timeout=5, status=-number)
                self.assertIn("ringsift: stopped by %s" % name, run.term.text())
                run.close()

    def test_standard_signals(self):
        self.send_each(STANDARD_ENDING)

    def test_real_time_signals(self):
        self.send_each(REAL_TIME)

    def test_a_file_size_limit_is_a_failed_write_not_a_death(self):
        # With RLIMIT_FSIZE at 0 the lock file cannot be written: refused
        # as a lock that cannot be made, its temporary file gone. With a
        # log file already past the limit every line is lost, counted,
        # and the call is still recognised.
        with tempfile.TemporaryDirectory() as scratch:
            log = os.path.join(scratch, "calls.log")
            with open(log, "w") as full:
                full.write("x" * 2048 + "\n")
            run = Run(self, ["--log=" + log, "R:6"],
                      argv_prefix=("prlimit", "--fsize=1024"), counted=True)
            run.watching()
            run.modem.send("call rings=1 on=0.5 off=30")
            clean_end(self, run, None, "a log past the file size limit", status=0, timeout=20)
            self.assertEqual(os.path.getsize(log), 2049)

            run = Run(self, argv_prefix=("prlimit", "--fsize=0"), counted=True)
            status = run.term.wait_exit(10)
            self.assertNotEqual(status, -signal.SIGXFSZ)
            self.assertEqual(status, 2, run.term.text())
            self.assertEqual(os.listdir(run.lock_dir.name), [])
            self.assertEqual(run.term.restored(), [])
            TALLY["clean"] += 1


@unittest.skipIf(os.environ.get("RINGSIFT_SANITIZED") == "1",
                 "AddressSanitizer needs far more address space than any limit swept here")
class MemoryLimits(unittest.TestCase):
    """An address-space limit too small for the run ends it with fault 7 and
    its line, never with an abort. The limits swept run from where the
    loader refuses the program (status 127, before any of it runs) to where
    it has room: somewhere between lies the band where the first
    allocation fails."""

    def sweep(self, args, kilobytes, cwd=None, until=None):
        """The statuses of the runs under each limit, and the limits under
        which each fault was reported ("fault 7": [...]); the sweep stops
        after the first limit whose report has `until`."""
        env = dict(os.environ, RINGSIFT_COM1="/dev/ringsift-none", RINGSIFT_COM2="/dev/ringsift-none",
                   LANG="C.UTF-8")
        outcomes = {}
        for limit in kilobytes:
            run = subprocess.run(["prlimit", "--as=%d" % (limit * 1024), PATHS.ringsift, *args],
                                 env=env, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=30)
            err = run.stderr.decode("utf-8", "replace")
            self.assertGreaterEqual(run.returncode, 0, "%d KiB: killed by a signal: %s" % (limit, err))
            if "Error 7" in err:
                self.assertEqual(run.returncode, 2, err)
                self.assertRegex(err, r"Error 7  at pgm-ctr: 913 \n(.*\n)*ringsift: out of memory")
            outcomes.setdefault(run.returncode, []).append(limit)
            for fault in set(re.findall(r"^Error (\d+) ", err, re.M)):
                outcomes.setdefault("fault " + fault, []).append(limit)
            if until and until in err:
                break
        return outcomes

    def loader_refuses_below(self, args, cwd=None):
        """About the smallest limit (KiB) at which the loader maps the program:
        it depends on how the program is linked (the C++ runtime linked in
        or loaded, RINGSIFT_STATIC_CXX_RUNTIME) and on the size of the
        arguments, so the sweep starts from it."""
        refused, runs = 256, 65536
        while runs - refused > 8:
            middle = (refused + runs) // 2
            status = subprocess.run(["prlimit", "--as=%d" % (middle * 1024), PATHS.ringsift, *args],
                                    env=dict(os.environ, RINGSIFT_COM1="/dev/ringsift-none"),
                                    cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=30).returncode
            if status == 127:
                refused = middle
            else:
                runs = middle
        return refused

    def test_a_limit_at_the_first_allocation(self):
        for args in (["H"], ["E"], ["R:10"]):
            with self.subTest(args=args):
                start = self.loader_refuses_below(args) - 64
                outcomes = self.sweep(args, range(start, start + 1800, 8))
                self.assertIn(127, outcomes)  # the sweep starts where nothing of ours runs
                self.assertIn(0 if args != ["R:10"] else 2, outcomes)  # and ends with room

    def test_a_limit_reached_while_the_arguments_are_read(self):
        # 100,000 words: the reserve for the end is had, the words' room is
        # not, up to the limit where the words are all read and make a
        # command tail too long (fault 15).
        words = ["qq"] * 100000
        with tempfile.TemporaryDirectory() as empty:
            start = self.loader_refuses_below(words, cwd=empty)
            outcomes = self.sweep(words, range(start, start + 8192, 128), cwd=empty,
                                  until="Error 15 ")
        self.assertIn("fault 15", outcomes, "the sweep never reached room for the words")
        self.assertIn("fault 7", outcomes, "no limit ran out while the words were read: %s" % outcomes)


class Resize(unittest.TestCase):
    """A terminal made smaller than 80 x 25 during the watch does not end
    it: calls keep being watched (nobody may be there to see the screen),
    and the whole screen is drawn again once the terminal is large enough."""

    def resize(self, term, columns, rows):
        with term._lock:  # the harness's pyte screen follows the terminal
            term.screen.resize(rows, columns)
            term.columns, term.rows = columns, rows
        fcntl.ioctl(term.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def assertWholeScreen(self, run):
        self.assertEqual(run.term.row(16)[28:36].rstrip(), run.device[len("/dev/"):])  # the port
        self.assertEqual(run.term.row(16)[56:60], "2400")
        self.assertEqual(run.term.row(4)[79], "\u2557")  # the frame's top right corner

    def test_a_terminal_shrunk_during_the_watch_keeps_watching_and_is_redrawn(self):
        run = Run(self, ["R:6"], counted=True)
        run.watching()
        self.resize(run.term, 60, 20)
        time.sleep(1.0)
        self.assertIsNone(run.term.proc.poll(), "the watch ended when the terminal shrank")
        self.resize(run.term, 80, 25)
        run.wait_marks(21, 27, 53, "the watch marks after the redraw", timeout=3)
        self.assertWholeScreen(run)
        run.modem.send("call rings=1 on=0.5 off=4")
        run.wait_marks(22, 20, 61, "the ring window", timeout=5)
        clean_end(self, run, None, "terminal shrunk to 60 x 20 in the watch", status=0)
        self.assertIn("command ATS0=1\n", run.modem.log() + "\n")

    def test_a_terminal_that_grows_back_during_the_ring_window_is_redrawn(self):
        # The ring window and the hold-off read no keys; the new size must
        # still be taken and the screen drawn again, not only once the next
        # watch polls the keyboard (a hold-off lasts up to 120 s).
        run = Run(self, ["R:10"], counted=True)
        run.watching()
        self.resize(run.term, 60, 20)
        time.sleep(0.5)
        run.modem.send("call rings=1 on=0.5 off=4")
        run.modem.wait_for(r"ring 1")
        time.sleep(1.0)  # the window is open and counting
        self.resize(run.term, 80, 25)
        run.wait_marks(22, 20, 61, "the ring-window marks once the terminal grew back",
                       timeout=2)
        self.assertWholeScreen(run)
        clean_end(self, run, None, "terminal shrunk, then grown back in the ring window",
                  status=0)

    def test_a_status_line_comes_with_the_latest_event_once_the_terminal_grows(self):
        # At 25 rows there is no room for it, and its text is not made; once
        # the terminal has room, it shows the device and the latest event
        # with its clock time, and follows the call from then on.
        run = Run(self, ["R:6"])
        run.watching()
        self.resize(run.term, 80, 27)
        shown = r" %s \| \d\d:\d\d:\d\d watching" % re.escape(run.device)
        run.term.wait_until(lambda: re.match(shown, run.term.row(26)), 3,
                            "the status line once the terminal grew")
        self.assertWholeScreen(run)
        run.modem.send("call rings=1 on=0.5 off=4")
        run.term.wait_until(lambda: "ring-window-opened" in run.term.row(26), 5,
                            "the ring window on the status line")
        clean_end(self, run, None, "terminal grown to 27 rows in the watch", status=0)


if __name__ == "__main__":
    unittest.main()
