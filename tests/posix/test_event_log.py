"""The event log of the real program: the modem's replies and the warnings
they make, a log file moved away, removed, replaced by a link or too
large, outside text escaped on standard error, and a modem that never stops
talking. What each event says is tested without a process in log_test.cpp;
caller ID through Debian's software modem is test_iaxmodem.py's."""

import os
import re
import resource
import signal
import subprocess
import tempfile
import time
import unittest

from harness import DrivenLine, Modem, Paths, Terminal, process_status
from test_front_end import STAMP, FrontEndCase, QuietLine, Watch, log_lines

PATHS = Paths()
INIT_REFUSED = 'warning reason="the modem replied ERROR to the init string"'
NO_REPLY = 'warning reason="the modem sent no reply to the init string within 2 s"'
ANSWER_REFUSED = ('warning reason="the modem replied ERROR to the answer string: it will not '
                  'answer the next call by itself"')


def wait_for_event(path, pattern, timeout):
    """The events of a log file once one of them matches (a regex, whole line)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            events = log_lines(path)
            if any(re.fullmatch(pattern, e) for e in events):
                return events
        time.sleep(0.05)
    raise AssertionError("no %r in %s" % (pattern, path))


class Replies(FrontEndCase):
    def test_an_init_string_the_modem_refuses_is_a_warning_in_either_mode(self):
        for mode in ("stderr", "log"):
            with self.subTest(mode=mode):
                watch = Watch(self, mode, ["N:ATX9", "R:6"])
                watch.modem.wait_for(r"command ATX9")
                wait_for_event(watch.log, re.escape(INIT_REFUSED), 10)
                if mode == "log":
                    watch.term.press(b"q")
                else:
                    watch.modem.send("call rings=1 on=0.5")
                self.assertEqual(watch.wait_exit(20), 1 if mode == "log" else 0)
                self.assertInOrder(watch.events(), ["start version=2 .*", "watching",
                                                    'init-reply text="ERROR"', re.escape(INIT_REFUSED)])
                line = "ringsift: warning: the modem replied ERROR to the init string"
                if mode == "log":
                    # Said once the screen is gone.
                    self.assertIn(line, watch.term.text())
                else:
                    # The event is the line on standard error; no second one.
                    self.assertNotIn(line, watch.stderr)
                    self.assertEqual(sum(INIT_REFUSED in l for l in watch.stderr.splitlines()), 1)

    def test_a_silent_modem_is_a_warning_and_then_nothing_wakes_the_watch(self):
        line = QuietLine()
        self.addCleanup(line.close)
        watch = Watch(self, "stderr", [], com1=line.path)
        started = time.monotonic()
        events = wait_for_event(watch.log, re.escape(NO_REPLY), 10)
        self.assertGreater(time.monotonic() - started, 2.0)
        self.assertEqual(events[-1], NO_REPLY)
        # The deadline has passed: waiting for a first ring wakes for nothing.
        time.sleep(0.2)
        before = process_status(watch.proc.pid, "voluntary_ctxt_switches")
        time.sleep(2.0)
        self.assertLessEqual(process_status(watch.proc.pid, "voluntary_ctxt_switches") - before, 1)
        watch.proc.send_signal(signal.SIGTERM)
        watch.wait_exit(10)
        self.assertEqual(watch.events()[-1], "end signal=SIGTERM")

    def test_an_answer_string_the_modem_refuses_is_a_warning(self):
        watch = Watch(self, "log", ["A:ATX9", "R:6"])
        watch.modem.wait_for(r"command ATS0=0 X3 V1")
        wait_for_event(watch.log, 'init-reply text="OK"', 10)
        watch.modem.send("call rings=1 on=0.5")
        self.assertEqual(watch.wait_exit(20), 0)
        self.assertInOrder(watch.events(), ["outcome call-recognised", 'answer-reply text="ERROR"',
                                            re.escape(ANSWER_REFUSED), "end status=0"])
        self.assertIn("ringsift: warning: the modem replied ERROR to the answer string: it will "
                      "not answer the next call by itself", watch.term.text().replace("\n", ""))


class Rotation(FrontEndCase):
    def directory(self, mode):
        directory = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", directory]))
        os.chmod(directory, mode)
        return directory

    def run_to_watching(self, log):
        modem = Modem(PATHS.modem)
        self.addCleanup(modem.close)
        term = Terminal([PATHS.ringsift, "R:6", "--log=" + log], env=modem.env(self.lock_dir()))
        self.addCleanup(term.close)
        wait_for_event(log, 'init-reply text="OK"', 10)
        return modem, term

    def test_a_log_moved_away_or_removed_is_opened_again_at_the_next_event(self):
        for how in ("moved", "removed"):
            with self.subTest(how=how):
                log = os.path.join(self.directory(0o700), "calls.log")
                modem, term = self.run_to_watching(log)
                if how == "moved":
                    os.rename(log, log + ".1")  # as logrotate does
                else:
                    os.unlink(log)
                modem.send("call rings=1 on=0.5")
                self.assertEqual(term.wait_exit(20), 0)
                events = log_lines(log)
                self.assertEqual(events[0], "ring")
                self.assertEqual(events[-1], "end status=0")
                self.assertEqual(os.stat(log).st_mode & 0o777, 0o600)
                if how == "moved":
                    old = log_lines(log + ".1")
                    self.assertTrue(old[0].startswith("start version=2 "))
                    self.assertNotIn("ring", old)
                self.assertNotIn("could not be written", term.text())

    def test_a_link_put_in_its_place_in_a_shared_directory_is_not_followed(self):
        shared = self.directory(0o1777)
        log = os.path.join(shared, "calls.log")
        target = os.path.join(self.directory(0o700), "target")
        open(target, "w").close()
        modem, term = self.run_to_watching(log)
        os.unlink(log)
        os.symlink(target, log)
        modem.send("call rings=1 on=0.5")
        self.assertEqual(term.wait_exit(20), 0)
        self.assertEqual(os.path.getsize(target), 0)
        text = term.text().replace("\n", "")
        self.assertRegex(text, r"ringsift: --log=%s: \d+ event lines could not be written \(%s "
                         r"is a symbolic link in %s, a directory other users can write: not "
                         r"followed\)" % (re.escape(log), re.escape(log), re.escape(shared)))

    def test_a_file_past_the_size_limit_loses_lines_and_says_how_many(self):
        log = os.path.join(self.directory(0o700), "calls.log")
        with open(log, "w") as f:
            f.write("x" * 2000 + "\n")
        modem = Modem(PATHS.modem)
        self.addCleanup(modem.close)

        def limited():
            # SIGXFSZ ignored (as ringsift itself has it): the write fails with EFBIG.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (2400, 2400))

        proc = subprocess.Popen([PATHS.ringsift, "R:6", "--log=" + log],
                                env=modem.env(self.lock_dir()), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=limited)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        modem.wait_for(r"command ATS0=0 X3 V1")
        time.sleep(0.8)
        modem.send("call rings=1 on=0.5")
        _, err = proc.communicate(timeout=20)
        self.assertEqual(proc.returncode, 0)  # the call was recognised all the same
        self.assertLessEqual(os.path.getsize(log), 2400)
        stderr = err.decode()
        self.assertRegex(stderr, r"\d+ end status=0")  # standard error had every line
        lost = re.search(r"ringsift: --log=%s: (\d+) event lines could not be written "
                         r"\(File too large\)" % re.escape(log), stderr)
        self.assertTrue(lost, stderr)
        # Whole lines only: the one the limit cut short counts as lost.
        written = sum(1 for l in open(log).read().split("\n")[:-1] if re.match(STAMP, l))
        stamped = sum(1 for l in stderr.splitlines() if re.match(STAMP, l))
        self.assertEqual(written + int(lost.group(1)), stamped)


class OutsideText(FrontEndCase):
    def test_paths_on_standard_error_are_escaped(self):
        forged = "/tmp/ringsift-none\x1b[2J\nringsift: forged"
        shown = r"/tmp/ringsift-none\x1B[2J\nringsift: forged"
        for how in ("RINGSIFT_COM1", "--device"):
            with self.subTest(how=how):
                env = dict(os.environ, RINGSIFT_LOCK_DIR=self.lock_dir(), LANG="C.UTF-8",
                           RINGSIFT_COM1=forged if how == "RINGSIFT_COM1" else "/dev/null")
                args = ["--device=" + forged] if how == "--device" else []
                run = subprocess.run([PATHS.ringsift, *args], env=env, capture_output=True,
                                     stdin=subprocess.DEVNULL, timeout=10)
                self.assertNotEqual(run.returncode, 0)
                err = run.stderr.decode()
                self.assertNotIn("\x1b", err)
                self.assertIn(shown, err)
                for line in err.splitlines():
                    self.assertRegex(line, r"^(ringsift: |Error |%s )" % STAMP)


class TalkingModem(FrontEndCase):
    def test_text_that_never_stops_is_capped_and_counted(self):
        line = DrivenLine(self)
        watch = Watch(self, "stderr", ["R:6"], com1=line.device)
        self.assertTrue(line.read_until(b"ATS0=0 X3 V1\r"))
        line.send(b"\r\nOK\r\n")
        # Three lines every 50 ms for three seconds: 180 lines.
        for i in range(60):
            line.send(b"\r\nNO CARRIER\r\n\r\nBUSY %d\r\n\r\nNO DIALTONE\r\n" % i)
            time.sleep(0.05)
        line.send(b"\r\nRING\r\n")
        self.assertTrue(line.read_until(b"ATS0=1\r", 15))
        self.assertEqual(watch.wait_exit(10), 0)
        events = watch.events()
        self.assertEqual(sum(e.startswith("modem-text text=") for e in events), 10)
        self.assertIn("ring", events)
        summary = [e for e in events if e.startswith("modem-text-suppressed")]
        self.assertEqual(len(summary), 1, events)
        lines, _ = map(int, re.fullmatch(r"modem-text-suppressed lines=(\d+) bytes=(\d+)",
                                         summary[0]).groups())
        self.assertEqual(lines, 180 - 10)
        self.assertInOrder(events, ["ring", "outcome call-recognised",
                                    "modem-text-suppressed .*", "end status=0"])


if __name__ == "__main__":
    unittest.main()
