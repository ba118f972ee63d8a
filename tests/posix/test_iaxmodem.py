"""ringsift against Debian's iaxmodem, a real software modem on a
pseudo-terminal: two instances call each other over IAX2 on 127.0.0.1, with
no PBX (the callee registers nowhere; the caller's server is the callee's
port). The callee is ringsift's line. It sends its caller-ID block before
the first ring, nine fields without blanks around "="."""

import os
import re
import select
import shutil
import socket
import subprocess
import tempfile
import time
import tty
import unittest

from harness import Paths, Terminal
from test_event_log import wait_for_event
from test_front_end import FrontEndCase, log_lines

PATHS = Paths()
CONFIG_DIRECTORY = "/etc/iaxmodem"  # iaxmodem reads CONFIG_DIRECTORY/NAME only


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class SoftModem:
    """One iaxmodem, its pty linked at DIRECTORY/NAME-tty."""

    def __init__(self, test, directory, name, port, server, cid_name, cid_number):
        self.link = os.path.join(directory, name + "-tty")
        config = os.path.join(directory, name)
        with open(config, "w") as f:
            f.write("device %s\nowner root:root\nmode 600\nport %d\nrefresh 0\nserver %s\n"
                    "peername %s\nsecret x\ncidname %s\ncidnumber %s\ncodec slinear\n"
                    % (self.link, port, server, name, cid_name, cid_number))
        self.output = open(os.path.join(directory, name + ".out"), "w")
        relative = os.path.relpath(config, CONFIG_DIRECTORY)
        self.proc = subprocess.Popen(["iaxmodem", relative], stdout=self.output,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        test.addCleanup(self.close)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.link):
            test.assertLess(time.monotonic(), deadline, "iaxmodem made no pty")
            test.assertIsNone(self.proc.poll(), "iaxmodem ended")
            time.sleep(0.05)

    def command(self, text, wanted=b"OK", timeout=3.0):
        """Sends a command line; what came back once `wanted` did."""
        fd = os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            tty.setraw(fd)  # its pty starts cooked, echoing the modem's text back as commands
            os.write(fd, text + b"\r")
            out, deadline = b"", time.monotonic() + timeout
            while wanted not in out and time.monotonic() < deadline:
                if select.select([fd], [], [], 0.05)[0]:
                    out += os.read(fd, 4096)
            return out
        finally:
            os.close(fd)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.output.close()


@unittest.skipUnless(shutil.which("iaxmodem") and os.path.isdir(CONFIG_DIRECTORY),
                     "iaxmodem is not installed")
class SoftwareModem(FrontEndCase):
    def setUp(self):
        directory = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", directory]))
        os.chmod(directory, 0o700)
        self.directory = directory
        port = free_udp_port()
        self.callee = SoftModem(self, directory, "callee", port, "127.0.0.1", "Callee", "100")
        self.caller = SoftModem(self, directory, "caller", free_udp_port(),
                                "127.0.0.1:%d" % port, "JOHN DOE", "5551234")

    def ringsift(self, args):
        log = os.path.join(self.directory, "events.log")
        env = dict(os.environ, RINGSIFT_COM1=self.callee.link, RINGSIFT_LOCK_DIR=self.lock_dir())
        term = Terminal([PATHS.ringsift, *args, "--log=" + log], env=env)
        self.addCleanup(term.close)
        return term, log

    def test_caller_id_before_the_first_ring_and_the_replies(self):
        self.assertIn(b"OK", self.callee.command(b"AT+VCID=1"))
        term, log = self.ringsift(["R:6"])
        wait_for_event(log, 'init-reply text="OK"', 10)
        self.caller.command(b"ATD100;", wanted=b"\r", timeout=1)
        wait_for_event(log, "ring", 15)
        self.caller.command(b"ATH")  # the caller gives up after one ring
        self.assertEqual(term.wait_exit(20), 0)
        events = log_lines(log)
        self.assertInOrder(events, [
            r'start version=2 device="%s" .*' % re.escape(self.callee.link), "watching",
            'modem-text text="ATS0=0 X3 V1"', 'init-reply text="OK"',
            r'caller-id number="5551234" name="JOHN DOE" date="\d{4}" time="\d{4}" '
            r'anid="<NONE>" user="caller" pass=present cdid="<NONE>" ndid="100"',
            "ring", "ring-window-opened seconds=6", "outcome call-recognised",
            'answer-reply text="OK"', "end status=0"])
        self.assertEqual(sum(e.startswith("caller-id") for e in events), 1)
        self.assertFalse([e for e in events if e.startswith(("warning", "modem-text text=\"NMBR",
                                                              "modem-text text=\"PASS"))])

    def test_an_init_string_it_refuses(self):
        term, log = self.ringsift(["N:ATX9"])
        events = wait_for_event(log, r"warning .*", 10)
        self.assertEqual(events[-2:], ['init-reply text="ERROR"',
                                       'warning reason="the modem replied ERROR to the init string"'])
        term.press(b"q")
        self.assertEqual(term.wait_exit(10), 1)
        self.assertIn("ringsift: warning: the modem replied ERROR to the init string", term.text())


if __name__ == "__main__":
    unittest.main()
