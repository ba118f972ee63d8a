"""`ringsift --check` on the real binary: against ringsift-modem, a modem
that refuses the init string, a line where nothing answers, and Debian's
iaxmodem (a real software modem on a pseudo-terminal, on loopback, with no
PBX). Each run opens the port as a watch would (locks, modes) and hands it
back as it was found."""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

from harness import PATHS, Modem
from test_iaxmodem import CONFIG_DIRECTORY, SoftModem, free_udp_port
from test_lock import lock_text, ten_digits

ADVICE = r"&D2: set AT&D2 \(hang up when DTR drops\) and store it with AT&W while S0=0"


class CheckRuns(unittest.TestCase):
    def setUp(self):
        self.lock_dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.lock_dir.cleanup)
        os.chmod(self.lock_dir.name, 0o1777)

    def check(self, device, *words, modes_from=None, timeout=30):
        """ringsift --check DEVICE WORDS without a terminal; the machine's
        own ports are never the default. modes_from: a descriptor of the
        line the test holds, whose modes must come back as they were."""
        env = dict(os.environ, RINGSIFT_COM1=device, RINGSIFT_COM2=device,
                   RINGSIFT_LOCK_DIR=self.lock_dir.name, LANG="C.UTF-8")
        modes_before = termios.tcgetattr(modes_from) if modes_from is not None else None
        started = time.monotonic()
        run = subprocess.run([PATHS.ringsift, "--check", "--device=" + device, *words], env=env,
                             capture_output=True, stdin=subprocess.DEVNULL, timeout=timeout,
                             text=True)
        run.took = time.monotonic() - started
        if modes_from is not None:
            self.assertEqual(termios.tcgetattr(modes_from), modes_before,
                             "the port's modes were not handed back")
        self.assertEqual(os.listdir(self.lock_dir.name), [], "a lock was left")
        return run

    def assert_said(self, run, expected):
        """Each (command, reply, meaning) pattern, as two lines, in order."""
        lines = run.stdout.splitlines()
        at = 0
        for command, reply, meaning in expected:
            wanted = re.compile(r"%s: %s$" % (re.escape(command), reply))
            while at < len(lines) and not wanted.match(lines[at]):
                at += 1
            self.assertLess(at + 1, len(lines), "no %s in:\n%s" % (wanted.pattern, run.stdout))
            self.assertRegex(lines[at + 1], r"^  .*%s" % meaning)
            at += 2
        self.assertRegex(run.stdout, ADVICE)


class AgainstTheSimulatedModem(CheckRuns):
    def modem(self, *args):
        modem = Modem(PATHS.modem, *args)
        self.addCleanup(modem.close)
        return modem

    def test_a_modem_that_answers_everything(self):
        for caller_id, meaning in ((False, "caller ID is off"), (True, "caller ID is on")):
            with self.subTest(caller_id=caller_id):
                modem = self.modem(*(["--caller-id"] if caller_id else []))
                run = self.check(modem.device)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(run.stdout.startswith("ringsift --check: %s as COM1, 2400 bit/s, "
                                                      "8N1\n" % modem.device), run.stdout)
                self.assert_said(run, [
                    ("AT", "OK", "the modem answers"),
                    ("ATI", '"RINGSIFT-MODEM" OK', 'it calls itself "RINGSIFT-MODEM"'),
                    ("ATS0=0 X3 V1", "OK", "the modem accepted the init string"),
                    ("AT+VCID?", '"%d" OK' % caller_id, meaning)])
                self.assertTrue(run.stdout.endswith("ringsift: the modem accepted the init "
                                                    "string\n"))
                self.assertEqual(run.stderr, "")
                # Exactly these, with DTR up while they went out and down at the end.
                modem.wait_for(r"dtr down")
                said = [re.sub(r"^\s*[\d.]+ ", "", line) for line in modem.events
                        if " command " in line or " dtr " in line]
                self.assertEqual(said, ["dtr up", "command AT", "command ATI",
                                        "command ATS0=0 X3 V1", "command AT+VCID?", "dtr down"])

    def test_the_words_of_a_watch_and_a_refused_init_string(self):
        modem = self.modem()
        run = self.check(modem.device, "B:1200", "N:atx9")
        self.assertEqual(run.returncode, 2)
        self.assertIn("as COM1, 1200 bit/s, 8N1", run.stdout)
        self.assert_said(run, [("AT", "OK", "the modem answers"),
                               ("ATX9", "ERROR", "the modem refused the init string")])
        self.assertTrue(run.stdout.endswith("ringsift: the modem did not accept the init "
                                            "string\n"))
        modem.wait_for(r"command ATX9")

    def test_a_port_another_process_holds_is_refused_before_anything_is_sent(self):
        modem = self.modem()
        sleeper = subprocess.Popen(["sleep", "60"])
        self.addCleanup(sleeper.wait)
        self.addCleanup(sleeper.kill)
        lock = os.path.join(self.lock_dir.name, "LCK.." + modem.device[5:].replace("/", "_"))
        lock_text(ten_digits(sleeper.pid))(None, lock)
        env = dict(os.environ, RINGSIFT_COM1=modem.device, RINGSIFT_LOCK_DIR=self.lock_dir.name)
        run = subprocess.run([PATHS.ringsift, "--check", modem.device], env=env, text=True,
                             capture_output=True, stdin=subprocess.DEVNULL, timeout=10)
        self.assertEqual(run.returncode, 2)
        self.assertIn("Error 70  at pgm-ctr: 302", run.stderr)
        self.assertIn("locked by process %d" % sleeper.pid, run.stderr)
        modem.state()
        self.assertNotIn("dtr up", modem.log())

    def test_a_stopping_signal_ends_it_cleanly(self):
        line_master, line_slave = os.openpty()  # nothing answers: the check waits
        self.addCleanup(os.close, line_master)
        self.addCleanup(os.close, line_slave)
        device = os.ttyname(line_slave)
        modes_before = termios.tcgetattr(line_slave)
        env = dict(os.environ, RINGSIFT_COM1=device, RINGSIFT_LOCK_DIR=self.lock_dir.name)
        proc = subprocess.Popen([PATHS.ringsift, "--check", device], env=env, text=True,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)
        time.sleep(1)
        self.assertTrue(os.listdir(self.lock_dir.name), "not locked while checking")
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=5)
        self.assertEqual(proc.returncode, -signal.SIGTERM)
        self.assertIn("Error 72  at pgm-ctr: 903", err)
        self.assertEqual(os.listdir(self.lock_dir.name), [])
        self.assertEqual(termios.tcgetattr(line_slave), modes_before)


class AgainstASilentLine(CheckRuns):
    def test_nothing_answers(self):
        master, slave = os.openpty()  # nobody reads or writes the other side
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        run = self.check(os.ttyname(slave), modes_from=slave)
        self.assertEqual(run.returncode, 2)
        self.assert_said(run, [
            ("AT", "nothing", "nothing came within 2 s: no modem"),
            ("ATI", "nothing", "nothing came within 2 s"),
            ("ATS0=0 X3 V1", "nothing", "the init string may not have been taken"),
            ("AT+VCID?", "nothing", "caller ID unknown")])
        self.assertLess(run.took, 12)
        sent = b""
        while select.select([master], [], [], 0.1)[0]:
            sent += os.read(master, 4096)
        self.assertEqual(sent, b"AT\rATI\rATS0=0 X3 V1\rAT+VCID?\r")


def iax_modem(test):
    """Debian's iaxmodem on a pseudo-terminal of its own, listening on a
    free UDP port of loopback."""
    if shutil.which("iaxmodem") is None or not os.path.isdir(CONFIG_DIRECTORY):
        test.skipTest("iaxmodem is not installed (Debian package iaxmodem)")
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder, True)
    return SoftModem(test, folder, "modem", free_udp_port(), "127.0.0.1", "Test", "5550001")


class AgainstIaxModem(CheckRuns):
    def test_a_real_software_modem(self):
        modem = iax_modem(self)
        held = os.open(modem.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)  # for its modes
        self.addCleanup(os.close, held)
        run = self.check(modem.link, modes_from=held)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assert_said(run, [("AT", "OK", "the modem answers"),
                               ("ATI", r'".+" OK', "it calls itself"),
                               ("ATS0=0 X3 V1", "OK", "the modem accepted the init string"),
                               ("AT+VCID?", '"0" OK', "caller ID is off")])
        # Its own refusals, and caller ID once it is switched on.
        run = self.check(modem.link, "N:ATX9")
        self.assertEqual(run.returncode, 2)
        self.assert_said(run, [("ATX9", "ERROR", "the modem refused the init string")])
        self.assertIn(b"OK", modem.command(b"AT+VCID=1"))
        run = self.check(modem.link)
        self.assertEqual(run.returncode, 0)
        self.assert_said(run, [("AT+VCID?", '"1" OK', "caller ID is on")])


if __name__ == "__main__":
    unittest.main()
