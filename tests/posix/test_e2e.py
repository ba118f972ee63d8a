"""End-to-end runs of the real ringsift in a pseudo-terminal against ringsift-modem."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

from harness import LEFT, PATHS, RIGHT, Modem, Run, Terminal
from test_demo import assert_the_demo_recognised_the_call


class EndToEnd(unittest.TestCase):
    def assertRestored(self, term):
        self.assertEqual(term.restored(), [])


class SingleRing(EndToEnd):
    def test_one_ring_is_recognised_and_leaves_the_modem_answering(self):
        run = Run(self, ["R:6"])
        run.watching()
        with open(run.lock_path()) as lock:
            self.assertEqual(int(lock.read()), run.term.proc.pid)
        run.modem.send("call rings=1 on=1 off=4")
        run.modem.wait_for(r"ring 1")
        # The ring window opens and counts down on row 22 from column 47.
        run.term.wait_until(lambda: run.term.row(22)[19] == RIGHT, 3, "the ring-window marks")
        run.term.wait_until(lambda: re.match(r" [0-6]\.\d\d", run.term.row(22)[46:51]), 2,
                            "the ring-window countdown")
        run.term.press(b"k")  # no effect in the ring window, and not left for the shell
        started = time.monotonic()
        self.assertEqual(run.term.wait_exit(15), 0)
        self.assertEqual(run.term.unread(), 0)
        self.assertGreater(time.monotonic() - started, 4.0)  # the window ran out first
        run.modem.wait_for(r"command ATS0=1$")
        run.modem.wait_for(r"dtr down")
        self.assertRegex(run.modem.state(), r"^S0=1 .*dtr=down")
        self.assertFalse(os.path.exists(run.lock_path()))
        self.assertRestored(run.term)


class RingingCall(EndToEnd):
    # Slow by the rules it tests: a hold-off lasts at least 10 s (W:10).
    def test_a_call_that_rings_on_is_held_off_then_watched_again(self):
        run = Run(self, ["R:6", "W:10"])
        run.watching()
        # A ring every 3 s: the second falls inside the 6 s window.
        run.modem.send("call rings=4 on=0.5 off=2.5")
        run.modem.wait_for(r"ring 1")
        run.wait_marks(22, 20, 61, "the ring-window marks")
        # Keys typed while the watch reads none (the ring window, the
        # hold-off) are thrown away when it watches again: they must not
        # end that watch.
        run.term.press(b"a")
        run.modem.wait_for(r"ring 2")
        run.term.wait_until(lambda: run.term.row(23)[17] == RIGHT and run.term.row(23)[61] == LEFT,
                            3, "the hold-off marks")
        run.term.press(b"b\x1b[A")
        run.term.wait_until(lambda: re.match(r" \d\.\d\d|\d\d\.\d\d", run.term.row(23)[47:52]), 2,
                            "the hold-off countdown")
        self.assertEqual(run.term.row(22)[19], " ")
        # Rings 3 and 4 come during the hold-off and are thrown away: the
        # watch starts again and no new window opens.
        run.modem.wait_for(r"ring 4")
        run.term.wait_until(lambda: run.term.row(21)[26] == RIGHT, 12, "the watch again")
        self.assertEqual(run.term.row(23)[17], " ")
        self.assertEqual(run.term.row(23)[47:52], "##.##")
        time.sleep(1.0)
        self.assertIsNone(run.term.proc.poll(), "a key typed before the watch ended it")
        self.assertEqual(run.term.row(22)[19], " ")
        run.term.press(b"q")
        self.assertEqual(run.term.wait_exit(5), 1)
        run.modem.wait_for(r"command ATS0=1$")
        self.assertRestored(run.term)


class KeyPress(EndToEnd):
    def test_a_key_ends_the_watch_with_status_1(self):
        for keys in (b"x", b"\x1b[A", b"\x1bOP", b"\x13"):  # a letter, an arrow, F1, Ctrl-S
            with self.subTest(keys=keys):
                run = Run(self)
                run.watching()
                run.term.press(keys)
                self.assertEqual(run.term.wait_exit(5), 1)
                self.assertEqual(run.term.unread(), 0)  # no byte of the key left for the shell
                # The one line after the screen; no --log, so no lines lost.
                self.assertRegex(bytes(run.term.output).decode(),
                                 r"\x1b\[\?1049l[^\n]*ringsift: a key ended the watch on %s at "
                                 r"\d\d:\d\d:\d\d\r\n$" % re.escape(run.modem.device))
                run.modem.wait_for(r"command ATS0=1$")
                run.modem.wait_for(r"dtr down")
                self.assertRestored(run.term)
                run.close()


# Faults (a missing device, signals, a failing line): test_faults.py;
# locks: test_lock.py.


class Terminals(EndToEnd):
    def test_a_terminal_too_small_is_refused_before_the_port_is_touched(self):
        for columns, rows in ((79, 25), (80, 23)):
            with self.subTest(size=(columns, rows)):
                run = Run(self, columns=columns, rows=rows)
                self.assertEqual(run.term.wait_exit(10), 2)
                self.assertIn("the terminal has %d x %d cells" % (columns, rows), run.term.text())
                said = bytes(run.term.output).decode()
                self.assertIn("redirect standard output (ringsift ... > /dev/null) to watch "
                              "without a screen", said)
                self.assertIn("Error 71  at pgm-ctr:", run.term.text())
                self.assertRestored(run.term)
                time.sleep(0.2)
                self.assertNotIn("dtr up", run.modem.log())
                run.close()

    def test_any_terminal_of_80_x_24_or_larger_takes_the_screen(self):
        # 80 x 24: the frame's bottom line is cut off. A window too large
        # for the short sizes of curses (32768 and up) is drawn at its top
        # left like any large one (pyte keeps 26 rows of it: the picture
        # and the status line).
        for columns, rows, window in ((80, 24, None), (80, 26, (40000, 40000))):
            with self.subTest(size=window or (columns, rows)):
                run = Run(self, ["R:6"], columns=columns, rows=rows, window=window)
                run.watching()
                self.assertEqual(run.term.row(24)[0], "\u2551")  # the frame's side
                # Its bottom corner shows only where there is a row 25.
                self.assertEqual("\u255a" in run.term.text(), rows > 24)
                run.modem.send("call rings=1 on=0.5 off=4")
                # 5 s was once too short under the sanitizers on two loaded processors.
                run.term.wait_until(lambda: run.term.row(22)[19] == RIGHT, 15, "the ring window")
                self.assertEqual(run.term.wait_exit(15), 0)
                run.modem.wait_for(r"command ATS0=1$")
                self.assertRestored(run.term)
                run.close()

    def test_the_status_line_follows_the_call_and_a_line_says_how_the_run_ended(self):
        run = Run(self, ["R:6"], rows=27, start=False)
        run.modem.close()
        run.modem = Modem(PATHS.modem, "--caller-id")
        run.env = run.modem.env(run.lock_dir.name)
        run.use_device(run.modem.device)
        run.start()
        run.watching()
        picture = [run.term.row(row) for row in range(1, 21)]
        run.term.wait_for_text(r"%s \| \d\d:\d\d:\d\d watching" % re.escape(run.device))
        run.modem.send("call rings=1 on=0.5 off=4 nmbr=5551234 name=JOHN_DOE")
        run.term.wait_until(lambda: "ring-window-opened" in run.term.row(26), 5,
                            "the ring window on the status line")
        run.term.wait_until(lambda: run.term.row(26).startswith(
            ' %s | number="5551234" name="JOHN DOE" | ' % run.device), 5,
            "the caller on the status line")
        self.assertEqual([run.term.row(row) for row in range(1, 21)], picture)
        self.assertEqual(run.term.row(27).strip(), "")
        self.assertEqual(run.term.wait_exit(15), 0)
        said = bytes(run.term.output).decode()
        self.assertRegex(said, r"\x1b\[\?1049l[^\n]*ringsift: a call was recognised on %s at "
                               r"\d\d:\d\d:\d\d; the modem answers the next call at its first "
                               r"ring\r\n$" % re.escape(run.device))

    # A resize during the watch: test_faults.Resize.

    def test_help_is_plain_lines_in_a_pipe(self):
        help_run = subprocess.run([PATHS.ringsift, "h"], capture_output=True, timeout=10)
        self.assertEqual(help_run.returncode, 0)
        lines = help_run.stdout.decode("utf-8").split("\n")
        self.assertEqual(len(lines), 21)  # 20 lines, each ended
        self.assertEqual(lines[6], "")
        self.assertNotIn(b"\x1b", help_run.stdout)

    def test_the_fault_report_stays_on_the_normal_screen_after_the_end(self):
        # tmux keeps the alternate screen apart, as a terminal does.
        socket = "ringsift-e2e-%d" % os.getpid()
        tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
        command = ("echo before; RINGSIFT_COM1=/dev/ringsift-none %s; echo status=$?; sleep 30"
                   % PATHS.ringsift)
        subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", command], check=True)
        self.addCleanup(subprocess.run, tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        screen = ""
        while "status=" not in screen and time.monotonic() < deadline:
            time.sleep(0.1)
            screen = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True,
                                    text=True).stdout
        lines = screen.split("\n")
        self.assertEqual(lines[0], "before")
        self.assertRegex(screen, r"\nError 68  at pgm-ctr: \d+ ?\n")  # capture-pane drops the last blank
        self.assertIn("status=2", screen)
        self.assertNotIn("\u2554", screen)  # nothing of the status screen is left

    def test_the_status_screen_reads_as_on_the_simulated_pc(self):
        # Cell for cell as on the simulated PC, in explicit colours or, under
        # NO_COLOR, as a monochrome display shows them; but for the port,
        # which shows the device's name over "COM1". A terminal of more than
        # 25 rows has a status line under the picture, and keeps its own
        # colours beyond it.
        options = "B:300 D:7 P:2 R:30 W:120"
        sim = subprocess.run([PATHS.sim_screen, options], capture_output=True, check=True,
                             timeout=30).stdout.decode("utf-8").split("\n")
        glyphs, attributes = sim[:25], sim[25:50]
        for (columns, rows), no_color in (((80, 25), None), ((100, 30), ""), ((80, 26), "1")):
            with self.subTest(size=(columns, rows), no_color=no_color):
                run = Run(self, options.split(), columns=columns, rows=rows, start=False)
                if no_color is not None:
                    run.env["NO_COLOR"] = no_color
                run.start()
                run.watching()
                time.sleep(0.8)  # the echo of the init string has been read
                looks_as = expected_mono_look if no_color else expected_look
                name = run.modem.device[len("/dev/"):].ljust(8)
                for row in range(1, 26):
                    wanted = glyphs[row - 1]
                    if row == 16:
                        wanted = wanted[:28] + name + wanted[36:]
                    for column in range(1, 81):
                        attribute = int(attributes[row - 1][2 * column - 2:2 * column], 16)
                        if row == 16 and 29 <= column <= 36:
                            attribute = 0x07  # a value, in the console's colours
                        cell = run.term.cell(row, column)
                        where = "row %d column %d attribute %02x" % (row, column, attribute)
                        self.assertEqual(look(cell), looks_as(attribute), where)
                        shown = " " if no_color and attribute & 0x77 == 0 else wanted[column - 1]
                        self.assertEqual(cell.data, shown, where)
                    self.assertEqual(run.term.row(row)[80:].strip(), "")
                if rows > 25:
                    status = run.term.row(26)
                    self.assertTrue(status.startswith(" " + run.modem.device + " "), status)
                    self.assertEqual(look(run.term.cell(26, 1)),
                                     ("default", "default", False, False, True) if no_color
                                     else ("black", "white", False, False, False))
                for row, column in ((1, 81), (26, 81), (27, 1), (30, 100)):
                    if row <= rows and column <= columns:
                        self.assertEqual(look(run.term.cell(row, column))[:2],
                                         ("default", "default"), (row, column))
                run.term.press(b"x")
                self.assertEqual(run.term.wait_exit(5), 1)
                run.close()


class TerminalTypes(EndToEnd):
    def test_a_terminal_that_cannot_place_the_cursor_is_fault_71_before_the_port_is_touched(self):
        for term, why in ((None, "TERM is not set"),
                          ("dumb", 'the terminal type "dumb" cannot place the cursor'),
                          ("ringsift-no-such-terminal", "is not known to terminfo")):
            with self.subTest(term=term):
                run = Run(self, term=term)
                self.assertEqual(run.term.wait_exit(10), 2)
                self.assertIn("Error 71  at pgm-ctr:", run.term.text())
                self.assertIn(why, run.term.text())
                self.assertRestored(run.term)
                time.sleep(0.2)
                self.assertNotIn("dtr up", run.modem.log())
                run.close()

    def test_an_entry_that_cannot_be_read_or_opened_says_so(self):
        # Not "cannot place the cursor" nor "not known": the reason itself.
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        os.mkdir(os.path.join(folder, "r"))
        with open(os.path.join(folder, "r", "ringsift-damaged"), "wb") as entry:
            entry.write(b"not a compiled entry")
        run = Run(self, term="ringsift-damaged", start=False)
        run.env["TERMINFO"] = folder
        run.start()
        self.assertEqual(run.term.wait_exit(10), 2)
        self.assertIn('theterminaltype"ringsift-damaged"hasaterminfoentrythatcannotberead',
                      "".join(run.term.text().split()))
        run.close()
        # Out of descriptors: at some limit the entry is the first file that
        # cannot be opened; at none is a known type called unknown. The
        # sanitizers' runtime probes memory through a pipe of its own, so at
        # these limits it reports faults that are its own; the plain build
        # shows the program's behaviour.
        if os.environ.get("RINGSIFT_SANITIZED") == "1":
            return
        said = []
        for limit in range(4, 10):
            run = Run(self, term="xterm", argv_prefix=("prlimit", "--nofile=%d" % limit, "--"))
            run.term.wait_for_text(r"Error \d+|Waiting for a first ring", timeout=10)
            said.append("".join(run.term.text().split()))  # lines wrapped anywhere
            run.close()
        self.assertFalse([text for text in said if "notknowntoterminfo" in text], said)
        self.assertTrue([text for text in said if 'theterminaltype"xterm"hasaterminfoentry'
                         "thatcannotbeopened(Toomanyopenfiles)" in text], said)


def spawn(args, env, stdin, stdout, stderr=subprocess.PIPE):
    return subprocess.Popen([PATHS.ringsift, *args], env=dict(env, TERM="xterm-256color"),
                            stdin=stdin, stdout=stdout, stderr=stderr)


class WithoutAScreen(EndToEnd):
    """Standard output no terminal: the same watch, nothing drawn; keys only
    from a terminal on standard input."""

    def setUp(self):
        self.lock_dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.lock_dir.cleanup)
        self.modem = Modem(PATHS.modem)
        self.addCleanup(self.modem.close)
        self.out = tempfile.TemporaryFile()
        self.addCleanup(self.out.close)

    def watching(self, proc):
        self.modem.wait_for(r"command ATS0=0 X3 V1")
        time.sleep(0.8)  # the echo of the init string is read and thrown away
        self.assertIsNone(proc.poll())

    def test_a_single_ring_is_recognised_and_nothing_is_drawn(self):
        proc = spawn(["R:6"], self.modem.env(self.lock_dir.name), subprocess.DEVNULL, self.out)
        self.addCleanup(proc.kill)
        self.watching(proc)
        self.modem.send("call rings=1 on=0.5 off=4")
        self.assertEqual(proc.wait(15), 0)
        self.modem.wait_for(r"command ATS0=1$")
        self.modem.wait_for(r"dtr down")
        self.out.seek(0)
        self.assertEqual(self.out.read(), b"")

    def test_no_key_comes_from_standard_input_that_is_no_terminal(self):
        for kind in ("/dev/null", "a pipe holding a line"):
            with self.subTest(stdin=kind):
                pipe = os.pipe() if kind != "/dev/null" else None
                stdin = subprocess.DEVNULL
                if pipe:
                    os.write(pipe[1], b"x\n")
                    os.close(pipe[1])
                    stdin = pipe[0]
                proc = spawn(["R:6"], self.modem.env(self.lock_dir.name), stdin, self.out)
                self.addCleanup(proc.kill)
                if pipe:
                    os.close(pipe[0])
                self.watching(proc)
                time.sleep(1.0)
                self.assertIsNone(proc.poll(), "the watch ended without a ring")
                self.modem.send("call rings=1 on=0.5 off=4")
                self.assertEqual(proc.wait(15), 0)  # the call decided it, not a key
                self.modem.wait_for(r"command ATS0=1$")

    def test_a_key_on_a_terminal_as_standard_input_ends_the_watch(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        modes_before = termios.tcgetattr(slave)
        proc = spawn([], self.modem.env(self.lock_dir.name), slave, subprocess.PIPE)
        self.addCleanup(proc.kill)
        self.watching(proc)
        self.assertFalse(termios.tcgetattr(slave)[3] & termios.ECHO)  # read raw meanwhile
        os.write(master, b"k")
        self.assertEqual(proc.wait(5), 1)
        self.modem.wait_for(r"command ATS0=1$")
        self.assertEqual(termios.tcgetattr(slave), modes_before)
        self.assertEqual(proc.stdout.read(), b"")

    def test_the_fault_report_goes_to_standard_error_which_may_be_broken(self):
        env = dict(self.modem.env(self.lock_dir.name), RINGSIFT_COM1="/dev/ringsift-none")
        proc = spawn([], env, subprocess.DEVNULL, self.out)
        _, errors = proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 2)
        self.assertRegex(errors, rb"Error 68  at pgm-ctr: \d+ \n")
        self.assertIn(b"/dev/ringsift-none", errors)
        # A standard error nobody reads any more: still status 2, no SIGPIPE.
        read_end, write_end = os.pipe()
        os.close(read_end)
        proc = spawn([], env, subprocess.DEVNULL, self.out, stderr=write_end)
        os.close(write_end)
        self.assertEqual(proc.wait(10), 2)


def children(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as listed:
        return [int(child) for child in listed.read().split()]


class SignalsReachTheCaller(EndToEnd):
    def test_ctrl_c_in_a_bash_loop_stops_the_loop(self):
        run = Run(self, start=False)
        loop = 'while :; do "$0" R:6; echo "status=$?"; done'
        run.term = Terminal(["bash", "-c", loop, PATHS.ringsift], env=run.modem.env(run.lock_dir.name))
        run.watching()
        run.term.press(b"\x03")
        status = run.term.wait_exit(10)
        self.assertIn(status, (-signal.SIGINT, 130))
        self.assertNotIn("status=", run.term.text())
        self.assertEqual(run.modem.log().count("dtr up"), 1)  # no second watch
        self.assertNotIn("command ATS0=1", run.modem.log())

    def test_a_shell_sees_the_signal_that_stopped_the_run(self):
        for number, status in ((signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGINT, 130)):
            with self.subTest(signal=number.name):
                run = Run(self, start=False)
                script = '"$0" R:6; echo "status=$?"; sleep 30'
                run.term = Terminal(["sh", "-c", script, PATHS.ringsift],
                                    env=run.modem.env(run.lock_dir.name))
                run.watching()
                (ringsift,) = children(run.term.proc.pid)
                os.kill(ringsift, number)
                run.term.wait_for_text(r"status=\d+")
                self.assertIn("status=%d" % status, run.term.text())
                run.close()


class TheLine(EndToEnd):
    def test_the_line_settings_reach_the_device_as_the_options_say(self):
        # A pseudo-terminal keeps the speed it is given but drops the data
        # bits and the parity, so what ringsift sets on the port is read from
        # a preloaded tcsetattr() (termios_record.c); its first is the run's.
        cases = (([], termios.B2400, termios.CS8, 0),
                 (["B:300", "D:7", "P:2"], termios.B300, termios.CS7, termios.PARENB),
                 (["B:1200", "P:1"], termios.B1200, termios.CS8, termios.PARENB | termios.PARODD),
                 (["b:4800", "d:8", "p:0"], termios.B4800, termios.CS8, 0))
        for words, speed, size, parity in cases:
            with self.subTest(words=words):
                record = os.path.join(tempfile.mkdtemp(), "termios")
                self.addCleanup(shutil.rmtree, os.path.dirname(record))
                run = Run(self, words, start=False)
                run.env = dict(run.env, LD_PRELOAD=os.environ["RINGSIFT_TERMIOS_RECORDER"],
                               RINGSIFT_TERMIOS_RECORD=record,
                               ASAN_OPTIONS="verify_asan_link_order=0")
                run.start()
                run.watching()
                run.term.press(b"k")
                self.assertEqual(run.term.wait_exit(5), 1)
                with open(record) as f:
                    port = [line.split()[1:] for line in f if line.split()[0] == run.modem.device]
                self.assertTrue(port, "nothing set on %s" % run.modem.device)
                fields = dict(field.split("=") for field in port[0])
                cflag = int(fields["cflag"], 16)
                self.assertEqual(cflag & termios.CSIZE, size)
                self.assertEqual(cflag & (termios.PARENB | termios.PARODD), parity)
                self.assertEqual(cflag & (termios.CSTOPB | termios.CRTSCTS), 0)  # one stop bit
                # No flow control: a modem's ^S must not hold up the answer string.
                iflag = int(fields["iflag"], 16)
                self.assertEqual(iflag & (termios.IXON | termios.IXOFF | termios.IXANY), 0)
                self.assertEqual(cflag & (termios.CLOCAL | termios.CREAD),
                                 termios.CLOCAL | termios.CREAD)
                self.assertEqual((int(fields["ispeed"], 16), int(fields["ospeed"], 16)),
                                 (speed, speed))
                run.close()

    def test_text_on_the_line_before_the_port_is_opened_is_no_reply(self):
        # What waits on the line from before the run (a modem's chatter, an
        # old RING) is thrown away as the port opens: the first watch has
        # nothing to discard, and no ring comes of it.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        device = os.ttyname(slave)
        os.write(master, b"\r\nRING\r\n" * 3 + b"OK\r\n")
        lock_dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, lock_dir)
        proc = subprocess.Popen([PATHS.ringsift, device, "R:6"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=dict(os.environ, RINGSIFT_LOCK_DIR=lock_dir))
        events = []
        for line in proc.stderr:
            events.append(line.decode().split(" ", 1)[1].rstrip())
            if events[-1] == "watching":
                break
        time.sleep(2.0)  # a ring read would come 0.5 s into the watch
        proc.send_signal(signal.SIGTERM)
        _, rest = proc.communicate(timeout=10)
        events += [line.split(" ", 1)[1] for line in rest.decode().splitlines() if " " in line]
        self.assertEqual(proc.returncode, -signal.SIGTERM)
        self.assertFalse([e for e in events if e.startswith(("discarded", "ring"))], events)


class PortHandedBack(EndToEnd):
    def test_the_ports_modes_from_before_the_run_are_restored_at_its_end(self):
        run = Run(self, start=False)
        device = run.modem.device
        # Modes a pseudo-terminal keeps (it ignores data bits and parity).
        subprocess.run(["stty", "-F", device, "-icanon", "-echo", "-isig", "igncr", "ixon",
                        "-opost", "min", "5", "time", "3"], check=True)
        before = subprocess.run(["stty", "-F", device, "-g"], capture_output=True, text=True,
                                check=True).stdout
        run.term = Terminal([PATHS.ringsift], env=run.modem.env(run.lock_dir.name))
        run.watching()
        raw = subprocess.run(["stty", "-F", device, "-g"], capture_output=True, text=True).stdout
        self.assertNotEqual(raw, before)  # the run set its own modes meanwhile
        run.term.press(b"k")
        self.assertEqual(run.term.wait_exit(5), 1)
        run.modem.wait_for(r"command ATS0=1$")
        after = subprocess.run(["stty", "-F", device, "-g"], capture_output=True, text=True,
                               check=True).stdout
        self.assertEqual(after, before)


class Demo(EndToEnd):
    def test_the_demo_recognises_a_call_and_the_modem_then_answers_at_the_first_ring(self):
        demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                            "demo.sh")
        env = dict(os.environ, RINGSIFT_BUILD_DIR=os.environ["RINGSIFT_BUILD_DIR"])
        with Terminal([demo], env=env, rows=30) as term:
            self.assertEqual(term.wait_exit(60), 0)
            assert_the_demo_recognised_the_call(self, term)


# The adapter's colours in the terminal's order and pyte's names.
NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


# Every attribute in explicit colours, 07h too: the picture does not take
# the terminal's own colours. pyte keeps no blink, so the blink bit is not
# compared here.
def expected_look(attribute):
    foreground, background = attribute & 0x0F, (attribute >> 4) & 0x07
    bright = "bright" if foreground & 8 else ""
    return (bright + NAMES[foreground & 7], NAMES[background], False, False, False)


# A monochrome display: black on black not shown, black on light grey in
# reverse, blue on black underlined, bit 3 bright; all in the terminal's
# own two colours.
def expected_mono_look(attribute):
    foreground, background = attribute & 0x07, (attribute >> 4) & 0x07
    if foreground == 0 and background == 0:
        return ("default", "default", False, False, False)
    if foreground == 0 and background == 7:
        return ("default", "default", False, False, True)
    return ("default", "default", bool(attribute & 0x08), foreground == 1 and background == 0,
            False)


def look(cell):
    return (cell.fg, cell.bg, cell.bold, cell.underscore, cell.reverse)


if __name__ == "__main__":
    unittest.main()
