"""Waits of the real ringsift forced to block: a terminal that takes no
output, a line that takes nothing, a drain that never finishes, a process
stopped across the ring window. None of them may hold up a decision or
outlast a stopping signal."""

import fcntl
import os
import re
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from harness import (PATHS, RIGHT, DrivenLine, FullLine, Run, Terminal, assert_prompt, clean_end,
                     process_status)

INTERRUPTED = 72
# The end after a stopping signal takes the port, the lock and the terminal
# in order, and gives a stalled terminal a moment: well under the bounds of
# the waits it cut short (a line write gives up after 5 s, a drain after 2 s).
# The bound on an idle machine; assert_prompt stretches it on a loaded one.
PROMPTLY = 1.2


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def children(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as listed:
        return [int(child) for child in listed.read().split()]


class EveryWaitEnds(unittest.TestCase):
    def modes_restored(self, term):
        self.assertEqual(termios.tcgetattr(term.slave), term.modes_before)

    def test_sigterm_ends_a_wait_on_a_terminal_or_a_line_that_takes_nothing(self):
        for wait in ("the terminal's master is not read", "the line takes nothing"):
            with self.subTest(wait=wait):
                if wait == "the line takes nothing":
                    line = FullLine(self)
                    run = Run(self, device=line.device)
                    self.assertTrue(line.read_until(b"ATS0=0 X3 V1\r"))
                    run.wait_marks(21, 27, 53, "the watch marks")
                    self.assertGreater(line.fill(), 0)
                    run.term.press(b"k")  # the answer string cannot go
                    time.sleep(0.5)
                else:
                    run = Run(self, ["R:10"], read=False)
                    run.modem.wait_for(r"command ATS0=0 X3 V1")
                    self.assertGreater(run.term.fill(), 0)
                    run.modem.send("call rings=1 on=0.5 off=30")
                    run.modem.wait_for(r"ring 1")
                    time.sleep(1.5)  # the ring window counts down on a full terminal
                self.assertIsNone(run.term.proc.poll())
                run.term.signal(signal.SIGTERM)
                stopped = time.monotonic()
                self.assertEqual(run.term.wait_exit(5), -signal.SIGTERM)
                assert_prompt(self, time.monotonic() - stopped, PROMPTLY, "the end")
                self.assertFalse(os.path.exists(run.lock_path()))
                self.modes_restored(run.term)
                if wait == "the line takes nothing":
                    self.assertNotIn(b"ATS0=1\r", line.received)
                else:
                    run.modem.wait_for(r"dtr down", 5)
                    self.assertNotIn("command ATS0=1", run.modem.log())
                run.close()

    def test_a_stop_after_the_answer_string_ends_as_the_watch_decided(self):
        # The line's output never drains: the close waits for it, and a
        # stop then ends the run with the outcome's status, not fault 72.
        run = Run(self, ["R:6"], start=False)
        run.env = dict(run.env, LD_PRELOAD=os.environ["RINGSIFT_STUCK_DRAIN"],
                       ASAN_OPTIONS="verify_asan_link_order=0")
        run.start()
        run.watching()
        run.modem.send("call rings=1 on=0.5 off=30")
        run.modem.wait_for(r"command ATS0=1$", 15)
        time.sleep(0.4)  # past the tones: in the drain
        self.assertIsNone(run.term.proc.poll())
        run.term.signal(signal.SIGINT)
        stopped = time.monotonic()
        clean_end(self, run, None, "SIGINT in the drain after the answer string", status=0)
        assert_prompt(self, time.monotonic() - stopped, PROMPTLY, "the end")
        self.assertIn("SIGINT came after the answer string had gone out", run.term.text())


class ThePictureHoldsNothingUp(unittest.TestCase):
    def ring_once_on_a_full_terminal(self, words):
        """A run on a terminal that has taken all it can hold and is read by
        nobody, and a single ring; returns the run once the modem has rung."""
        run = Run(self, words, read=False)
        run.modem.wait_for(r"command ATS0=0 X3 V1")
        time.sleep(0.8)
        self.assertGreater(run.term.fill(), 0)
        run.modem.send("call rings=1 on=0.5 off=30")
        run.modem.wait_for(r"ring 1")
        return run

    def test_a_terminal_that_takes_no_output_does_not_hold_up_the_decision(self):
        run = self.ring_once_on_a_full_terminal(["R:6"])
        rang = time.monotonic()
        self.assertEqual(run.term.wait_exit(15), 0)
        assert_prompt(self, time.monotonic() - rang, 6 + 0.5 + 2.5, "the decision")
        run.modem.wait_for(r"command ATS0=1$")
        run.modem.wait_for(r"dtr down")
        self.assertEqual(termios.tcgetattr(run.term.slave), run.term.modes_before)

    def test_the_picture_comes_back_whole_once_the_terminal_takes_output_again(self):
        run = self.ring_once_on_a_full_terminal(["R:10"])
        time.sleep(3.0)  # the window counts down while nothing is read
        run.term.resume_reading()
        run.wait_marks(22, 20, 61, "the ring-window marks once the terminal reads", timeout=3)
        self.assertEqual(run.term.row(16)[56:60], "2400")  # the settings, drawn before
        self.assertEqual(run.term.row(21)[26], " ")  # the watch's marks, gone meanwhile
        left = float(run.term.row(22)[46:51])
        self.assertLess(left, 8.0)  # the time left now, not when the terminal stalled
        clean_end(self, run, None, "a terminal that stalled, then read again", status=0)

    def test_a_key_waiting_in_the_ring_window_costs_no_busy_loop(self):
        run = Run(self, ["R:10"])
        run.in_ring_window()
        run.term.press(b"k")  # not read until the watch for a first ring
        time.sleep(0.3)
        before = cpu_seconds(run.term.proc.pid)
        time.sleep(2.0)
        # A poll() that returned at once for the key would burn the 2 s whole.
        self.assertLess(cpu_seconds(run.term.proc.pid) - before, 0.5)
        clean_end(self, run, None, "a key left waiting in the ring window", status=0)
        # As on DOS, the key typed in the window is not left for the shell.
        self.assertEqual(unread_bytes(os.ttyname(run.term.slave)), 0)

    def test_with_standard_input_closed_a_resize_is_no_key(self):
        run = Run(self, close_stdin=True)
        run.watching()
        for _ in range(3):
            run.term.resize(100, 30)
            time.sleep(0.4)
        self.assertIsNone(run.term.proc.poll(), "a resize ended the watch")
        run.term.signal(signal.SIGTERM)
        clean_end(self, run, INTERRUPTED, "stdin closed, a resize, then SIGTERM",
                  status=-signal.SIGTERM)
        self.assertNotIn("command ATS0=1", run.modem.log())


def unread_bytes(device):
    """What the kernel holds for the reader of the line, unread."""
    fd = os.open(device, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
    finally:
        os.close(fd)


class NothingWakesForNothing(unittest.TestCase):
    """The hold-off leaves the line unread, so text in it wakes nothing;
    without a screen the countdowns sleep until their end. Counted in
    wake-ups (voluntary context switches), which load does not add to."""

    SPAN = 2.0

    def woken_while(self, pid, action):
        before = process_status(pid, "voluntary_ctxt_switches")
        began = time.monotonic()
        while time.monotonic() - began < self.SPAN:
            action()
        return process_status(pid, "voluntary_ctxt_switches") - before

    def dribble(self, line):
        def send():
            os.write(line.master, b".")  # 100 single bytes a second
            time.sleep(0.01)
        return send

    def test_text_in_the_hold_off_stays_in_the_kernel_with_a_screen(self):
        line = DrivenLine(self)
        run = Run(self, ["R:6", "W:12"], start=False)
        run.use_device(line.device)
        run.start()
        self.assertTrue(line.read_until(b"ATS0=0 X3 V1\r", 10))
        run.wait_marks(21, 27, 53, "the watch marks")
        for marks in ((22, 20, 61, "the ring window"), (23, 18, 62, "the hold-off")):
            os.write(line.master, b"\r\nRING\r\n")
            run.wait_marks(*marks)
        quiet = self.woken_while(run.term.proc.pid, lambda: time.sleep(0.1))
        woken = self.woken_while(run.term.proc.pid, self.dribble(line))
        waiting = unread_bytes(line.device)
        print("posix hold-off with a screen: %d wake-ups in %.0f s quiet, %d with 100 bytes/s"
              % (quiet, self.SPAN, woken), flush=True)
        self.assertGreater(waiting, 150)  # the text stays where it came
        self.assertLess(woken, quiet * 1.5 + 5)
        run.term.wait_until(lambda: run.term.row(21)[26] == RIGHT, 12, "the watch again")
        time.sleep(0.3)
        self.assertEqual(unread_bytes(line.device), 0)  # taken and thrown away
        self.assertEqual(run.term.row(22)[19], " ")
        run.term.signal(signal.SIGTERM)
        clean_end(self, run, INTERRUPTED, "SIGTERM after a hold-off with text",
                  status=-signal.SIGTERM, modem_sees_close=False)

    def test_without_a_screen_the_countdowns_sleep_until_their_end(self):
        line = DrivenLine(self)
        run = Run(self, start=False)
        run.use_device(line.device)
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        proc = subprocess.Popen([PATHS.ringsift, "R:10", "W:10"], env=run.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        self.addCleanup(proc.kill)
        self.assertTrue(line.read_until(b"ATS0=0 X3 V1\r", 10))
        time.sleep(0.8)
        os.write(line.master, b"\r\nRING\r\n")
        time.sleep(0.8)  # the settle delay, then the window counts down unseen
        in_window = self.woken_while(proc.pid, lambda: time.sleep(0.1))
        os.write(line.master, b"\r\nRING\r\n")
        time.sleep(0.8)
        in_hold_off = self.woken_while(proc.pid, self.dribble(line))
        print("posix without a screen: %d wake-ups in %.0f s of ring window, %d in %.0f s of "
              "hold-off with 100 bytes/s" % (in_window, self.SPAN, in_hold_off, self.SPAN),
              flush=True)
        self.assertLessEqual(in_window, 2)
        self.assertLessEqual(in_hold_off, 2)
        # The hold-off still ends, on its own: a lone ring after it is a call.
        time.sleep(8.5)
        os.write(line.master, b"\r\nRING\r\n")
        self.assertEqual(proc.wait(20), 0)
        self.assertTrue(line.read_until(b"ATS0=1\r", 5))
        log.seek(0)
        events = log.read().decode()
        held = [float(stamp[17:23]) for stamp, event in
                re.findall(r"^(\S+) (hold-off-started|hold-off-ended)", events, re.M)]
        self.assertEqual(len(held), 2, events)
        self.assertGreaterEqual((held[1] - held[0]) % 60, 10.0, events)


class StoppedAndGoingOn(unittest.TestCase):
    """A process stopped in the ring window and continued after it: the
    rings of the call that came meanwhile are searched before the window is
    judged over, so a call that rang on is held off, never answered."""

    RINGING_ON = "call rings=8 on=0.5 off=2.5"  # a ring every 3 s

    def assertHeldOffAndNotAnswered(self, run):
        run.wait_marks(23, 18, 62, "the hold-off marks after the stop", timeout=4)
        self.assertNotIn("command ATS0=1", run.modem.log())

    def test_sigstop_and_sigcont_across_the_ring_window(self):
        run = Run(self, ["R:6", "W:10"])
        run.watching()
        run.modem.send(self.RINGING_ON)
        run.wait_marks(22, 20, 61, "the ring-window marks")
        run.term.signal(signal.SIGSTOP)
        run.modem.wait_for(r"ring 4", 15)  # past the 6 s window
        run.term.signal(signal.SIGCONT)
        self.assertHeldOffAndNotAnswered(run)
        run.term.signal(signal.SIGTERM)
        clean_end(self, run, INTERRUPTED, "stopped across the ring window, held off, SIGTERM",
                  status=-signal.SIGTERM)
        self.assertNotIn("command ATS0=1", run.modem.log())

    def test_ctrl_z_and_fg_across_the_ring_window(self):
        # A shell with job control, as a person has: Ctrl-Z gives the
        # terminal back to it, fg takes it again.
        run = Run(self, start=False)
        env = dict(run.env, PS1="$ ", RINGSIFT=PATHS.ringsift)
        run.term = term = Terminal(["bash", "--norc", "--noprofile", "-i"], env=env)
        term.wait_for_text(r"\$ ")
        term.press(b'"$RINGSIFT" R:6 W:10\r')
        run.watching()
        run.modem.send(self.RINGING_ON)
        run.wait_marks(22, 20, 61, "the ring-window marks")
        term.press(b"\x1a")
        term.wait_for_text(r"Stopped")
        out = bytes(term.output)
        self.assertGreater(out.rfind(b"\x1b[?1049l"), out.rfind(b"\x1b[?1049h"),
                           "the alternate screen was not left at Ctrl-Z")
        run.modem.wait_for(r"ring 4", 15)
        term.press(b"fg\r")
        self.assertHeldOffAndNotAnswered(run)
        (ringsift,) = children(term.proc.pid)
        os.kill(ringsift, signal.SIGTERM)
        term.wait_for_text(r"stopped by SIGTERM")
        run.modem.wait_for(r"dtr down", 5)
        self.assertNotIn("command ATS0=1", run.modem.log())


if __name__ == "__main__":
    unittest.main()
