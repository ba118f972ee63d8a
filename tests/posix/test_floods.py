"""Floods on the real line: this test is the modem, on a pseudo-terminal of
its own, and sends text at the full 4800 bit/s through a whole hold-off, or
a burst far larger than every buffer on the way. The program's
memory stays where it was, the hold-off ends on time, and the next real
ring is still seen."""

import os
import random
import re
import tempfile
import time
import unittest

from harness import DrivenLine, Run, assert_prompt, clean_end, process_status

RING = b"\r\nRING\r\n"
RATE = 480  # characters a second at 4800 bit/s, ten bits each


def chatter(n, seed):
    rng = random.Random(seed)
    return bytes(rng.choice(b"ABCDEFHJKLMOPQSTUVWXYZ0123456789 ,.\r\n") for _ in range(n))


def noise(n, seed):
    rng = random.Random(seed)
    out = b""
    while len(out) < n:
        out += rng.randbytes(n).translate(None, b"RING")
    return out[:n]


class Floods(unittest.TestCase):
    def tmp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        return folder.name

    def start(self, args):
        line = DrivenLine(self)
        run = Run(self, args, start=False, counted=False)
        run.use_device(line.device)
        run.start()
        self.assertTrue(line.read_until(b"ATS0=0 X3 V1\r", 10), "no initialisation string")
        run.wait_marks(21, 27, 53, "the watch marks")
        return line, run

    def end_with_a_ring(self, line, run, window):
        rang = time.monotonic()
        os.write(line.master, RING)
        run.wait_marks(22, 20, 61, "the ring window after the flood", timeout=3)
        assert_prompt(self, time.monotonic() - rang, 1.5, "the ring window's start")
        self.assertTrue(line.read_until(b"ATS0=1\r", window + 5), "no answer string")
        clean_end(self, run, None, "flood, then a ring", status=0, modem_sees_close=False)

    def test_text_at_full_speed_through_a_whole_hold_off(self):
        # 10 s of real time; the 120 s hold-off is flooded in virtual time on
        # the simulated PC (tests/flood/).
        hold_off = 10
        line, run = self.start(["B:4800", "R:6", "W:%d" % hold_off])
        os.write(line.master, RING)
        run.wait_marks(22, 20, 61, "the ring window")
        os.write(line.master, RING)
        run.wait_marks(23, 18, 62, "the hold-off")
        held = time.monotonic()
        before = process_status(run.term.proc.pid, "VmHWM")
        # 480 characters a second, a tenth of a second at a time, until the
        # watch is back (the hold-off is over).
        sent, text = 0, chatter(RATE * (hold_off + 10), 1)
        watch_back = None
        while watch_back is None and time.monotonic() - held < hold_off + 10:
            tick = time.monotonic()
            sent += line.send_until(text[sent:sent + RATE // 10], tick + 0.1)
            time.sleep(max(0.0, tick + 0.1 - time.monotonic()))
            if run.term.row(21)[26] == "\u25ba":
                watch_back = time.monotonic() - held
        self.assertIsNotNone(watch_back, "the hold-off never ended")
        self.assertGreater(watch_back, hold_off - 1.0)
        assert_prompt(self, watch_back - hold_off, 2.0, "the watch after the hold-off")
        peak = process_status(run.term.proc.pid, "VmHWM")
        print("posix flood: %d bytes at 4800 bit/s through the hold-off, hold-off %.2f s, "
              "peak memory %d kB (%d kB before the flood)" % (sent, watch_back, peak, before),
              flush=True)
        self.assertGreater(sent, RATE * (hold_off - 1))
        self.assertLess(peak - before, 512)
        time.sleep(1.0)
        self.end_with_a_ring(line, run, 6)

    def test_more_than_the_kernel_holds_comes_in_a_hold_off(self):
        # The hold-off leaves the line unread, so its text fills the kernel's
        # buffer (a pseudo-terminal takes some 13 KB) and the line refuses
        # more. Only text the hold-off throws away is refused; at its end all
        # of it is taken and thrown away, none of its rings opens a window,
        # and the line takes text at once again.
        hold_off = 10
        log = os.path.join(self.tmp(), "events.log")
        line, run = self.start(["R:6", "W:%d" % hold_off, "--log=" + log])
        os.write(line.master, RING)
        run.wait_marks(22, 20, 61, "the ring window")
        # The hold-off begins after this ring is sent, however late the
        # screen is seen to show it on a loaded machine: the filling ends
        # 3 s before its earliest end, so the line is still held when tried.
        rang = time.monotonic()
        os.write(line.master, RING)
        run.wait_marks(23, 18, 62, "the hold-off")
        held = time.monotonic()
        os.set_blocking(line.master, False)
        taken = 0
        chunk = (b"NO CARRIER\r\n" * 8 + RING) * 36  # 4 KB with a ring every 104 bytes
        while time.monotonic() - rang < hold_off - 3:
            try:
                taken += os.write(line.master, chunk)
            except BlockingIOError:
                time.sleep(0.05)
        self.assertGreater(taken, 4096)
        with self.assertRaises(BlockingIOError, msg="the line took more during the hold-off"):
            os.write(line.master, b".")
        run.term.wait_until(lambda: run.term.row(21)[26] == "\u25ba", 5, "the watch again")
        self.assertLess(time.monotonic() - held, hold_off + 2.0)
        # The line is free again, and nothing of the hold-off opens a window.
        os.write(line.master, b"\r\nOK\r\n")
        time.sleep(1.5)
        self.assertEqual(run.term.row(22)[19], " ", "a ring of the hold-off was read as new")
        with open(log) as events:
            discarded = re.findall(r"discarded bytes=(\d+) rings=(\d+)", events.read())
        self.assertTrue(discarded, "nothing thrown away at the hold-off's end")
        self.assertEqual(int(discarded[-1][0]), 2048)  # the receive buffer's worth
        self.assertGreater(int(discarded[-1][1]), 0)
        print("posix hold-off flood: the line took %d bytes before it refused more" % taken,
              flush=True)
        self.end_with_a_ring(line, run, 6)

    def test_a_burst_larger_than_every_buffer(self):
        line, run = self.start(["R:6"])
        before = process_status(run.term.proc.pid, "VmHWM")
        burst = noise(4 * 1024 * 1024, 2)
        began = time.monotonic()
        sent = line.send_until(burst, began + 20)
        took = time.monotonic() - began
        peak = process_status(run.term.proc.pid, "VmHWM")
        print("posix burst: %d bytes in %.2f s, peak memory %d kB (%d kB before)"
              % (sent, took, peak, before), flush=True)
        self.assertEqual(sent, len(burst), "the program stopped taking the line")
        self.assertLess(peak - before, 512)
        self.assertIsNone(run.term.proc.poll())
        time.sleep(1.0)
        self.end_with_a_ring(line, run, 6)


if __name__ == "__main__":
    unittest.main()
