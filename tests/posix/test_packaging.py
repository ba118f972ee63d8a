"""ringsift as packages install it: stripped, with its service, its man
pages and ringsift-modem's options."""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from harness import Paths
from installed import Installed

PATHS = Paths()
BUILD_DIR = os.environ.get("RINGSIFT_BUILD_DIR", "")
LOOP = os.environ.get("RINGSIFT_LOOP_BIN", "")


def examine(program):
    run = subprocess.run([program, "E"], capture_output=True, text=True, timeout=20,
                         stdin=subprocess.DEVNULL)
    return run.returncode, run.stdout.strip()


class Sections:
    """The section table of a 64-bit ELF file of this machine."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        assert data[:4] == b"\x7fELF" and data[4] == 2, "not a 64-bit ELF file"
        shoff, = struct.unpack_from("<Q", data, 40)
        entsize, count, names = struct.unpack_from("<HHH", data, 58)
        table = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * entsize) for i in range(count)]
        strings = table[names][4]
        self.loaded = {}  # the sections with file bytes that are loaded
        for entry in table:
            name = data[strings + entry[0]:data.index(b"\0", strings + entry[0])].decode()
            kind, flags = entry[1], entry[2]
            if flags & 0x2 and kind != 8:  # SHF_ALLOC, not SHT_NOBITS
                self.loaded[name] = {"address": entry[3], "offset": entry[4], "size": entry[5]}

    def place_of(self, address):
        """The loaded section holding address, and the file offset of it."""
        for name, s in self.loaded.items():
            if s["address"] <= address < s["address"] + s["size"]:
                return name, address - s["address"] + s["offset"]
        raise AssertionError("no loaded section holds %x" % address)


def symbol_address(program, name):
    """The address of the symbol whose name is name, or starts with it when
    name ends with "(" (a function, whatever its parameters)."""
    listing = subprocess.run(["nm", "-C", "--defined-only", program], capture_output=True,
                             text=True, check=True).stdout
    for line in listing.splitlines():
        address, _, symbol = line.split(" ", 2)
        if symbol == name or (name.endswith("(") and symbol.startswith(name)
                              and "[clone" not in symbol):
            return int(address, 16)
    raise AssertionError("no symbol %s" % name)


class Examination(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def copy(self, name):
        path = os.path.join(self.work, name)
        shutil.copy2(PATHS.ringsift, path)
        return path

    def test_the_examination_passes_after_strip(self):
        for name, strip in (("strip", ["strip"]), ("strip-debug", ["strip", "--strip-debug"]),
                            ("objcopy", ["objcopy", "--strip-all"])):
            with self.subTest(strip=name):
                program = self.copy(name)
                subprocess.run(strip + [program], check=True)
                self.assertLess(os.path.getsize(program), os.path.getsize(PATHS.ringsift))
                self.assertEqual(examine(program), (0, "Program file check passed."))

    def test_a_changed_loaded_byte_fails_also_after_strip(self):
        sections = Sections(PATHS.ringsift)
        # Bytes that the examination's own run does not use, so that only the
        # check can notice them: code of the event log, the screen picture,
        # the length of a title line in the writable segment.
        places = [sections.place_of(symbol_address(PATHS.ringsift, name) + offset)
                  for name, offset in (("ringsift::platform::journal::watchStarted(", 0),
                                       ("ringsift::stored::screenRowBytes", 500),
                                       ("ringsift::stored::titleLines", 8))]
        self.assertEqual([name for name, _ in places], [".text", ".rodata", ".data.rel.ro"])
        for stripped in (False, True):
            for section, offset in places:
                with self.subTest(section=section, stripped=stripped):
                    program = self.copy("changed")
                    if stripped:
                        subprocess.run(["strip", program], check=True)
                    with open(program, "r+b") as f:
                        f.seek(offset)
                        byte = f.read(1)
                        f.seek(offset)
                        f.write(bytes([byte[0] ^ 0x10]))
                    status, line = examine(program)
                    self.assertEqual(status, 2)
                    self.assertRegex(line, "^Program file check failed: ")

    def test_an_install_with_strip_has_everything_and_passes(self):
        prefix = os.path.join(self.work, "prefix")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix, "--strip"],
                       check=True, capture_output=True)
        installed = Installed(prefix=prefix)
        self.assertLess(os.path.getsize(installed.program("ringsift")),
                        os.path.getsize(PATHS.ringsift))
        installed.check(self, os.environ.get("RINGSIFT_VERSION"))
        # The adviser, stripped, as the README runs it.
        advice = subprocess.run([installed.program("ringsift-calls"), "--advise",
                                 "--cadence=2/4", "--ring-window=6"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(advice.returncode, 0, advice.stderr)
        self.assertIn("Recommended: R:7 W:37", advice.stdout)


class Service(unittest.TestCase):
    """The unit, its hardening drop-in and the logrotate example, installed."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp()
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix], check=True,
                       capture_output=True)
        cls.units = os.path.join(cls.prefix, "lib", "systemd", "system")
        cls.doc = os.path.join(cls.prefix, "share", "doc", "ringsift")
        with open(os.path.join(cls.units, "ringsift@.service")) as f:
            cls.unit = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix)

    def systemd_analyze(self, *args, drop_in=False):
        if shutil.which("systemd-analyze") is None:
            self.skipTest("systemd-analyze is not installed")
        units = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, units)
        shutil.copy(os.path.join(self.units, "ringsift@.service"), units)
        if drop_in:
            os.mkdir(os.path.join(units, "ringsift@.service.d"))
            shutil.copy(os.path.join(self.doc, "hardening.conf"),
                        os.path.join(units, "ringsift@.service.d"))
        # The man pages it names are looked up among the installed ones.
        env = dict(os.environ, MANPATH=os.path.join(self.prefix, "share", "man"),
                   SYSTEMD_UNIT_PATH=units + ":")
        return subprocess.run(["systemd-analyze", *args], capture_output=True, text=True,
                              env=env, timeout=60)

    def test_the_unit_names_the_installed_loop_and_what_never_to_restart(self):
        self.assertIn("ExecStart=%s/bin/ringsift-loop $RINGSIFT_LOOP_OPTIONS --device=/dev/%%I "
                      "$RINGSIFT_WORDS -- $RINGSIFT_HOST\n" % self.prefix, self.unit)
        # The loop's two statuses for "it can never work", as it ends with them.
        self.assertIn("\nRestartPreventExitStatus=64 78\n", self.unit)
        self.assertIn("\nRestart=on-failure\n", self.unit)
        self.assertRegex(self.unit, r"\nStartLimitIntervalSec=\S+\nStartLimitBurst=\d+\n")

    def test_the_unit_and_the_hardening_drop_in_verify(self):
        for drop_in in (False, True):
            with self.subTest(drop_in=drop_in):
                run = self.systemd_analyze("verify", "ringsift@ttyACM0.service", drop_in=drop_in)
                self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))

    def test_the_hardening_drop_in_rates_four_or_lower(self):
        scores = {}
        for drop_in in (False, True):
            run = self.systemd_analyze("security", "--offline=true", "ringsift@ttyACM0.service",
                                       drop_in=drop_in)
            found = re.search(r"Overall exposure level for ringsift@ttyACM0.service: ([\d.]+)",
                              run.stdout)
            self.assertIsNotNone(found, run.stdout + run.stderr)
            scores[drop_in] = float(found.group(1))
        print("systemd-analyze security: %.1f as installed, %.1f with hardening.conf"
              % (scores[False], scores[True]))
        self.assertLessEqual(scores[True], 4.0)
        self.assertGreater(scores[False], scores[True])

    def test_the_logrotate_example_parses(self):
        if shutil.which("logrotate") is None:
            self.skipTest("logrotate is not installed")
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        with open(os.path.join(self.doc, "ringsift.logrotate")) as f:
            rule = f.read()
        # Its user, and its directory, as they are here.
        rule = rule.replace("su ringsift ringsift", "su root root")
        rule = rule.replace("/var/log/ringsift/", work + "/")
        conf = os.path.join(work, "rule")
        with open(conf, "w") as f:
            f.write(rule)
        with open(os.path.join(work, "ttyACM0.log"), "w") as f:
            f.write("2026-12-20T08:16:03.513+01:00 watching\n")
        run = subprocess.run(["logrotate", "--force", "--state", os.path.join(work, "state"),
                              conf], capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        # Renamed, and no new file made: ringsift makes its own at the next event.
        self.assertEqual(sorted(os.listdir(work)), ["rule", "state", "ttyACM0.log.1"])


class ManPages(unittest.TestCase):
    def test_the_man_pages_render_without_warnings(self):
        if shutil.which("groff") is None:
            self.skipTest("groff is not installed")
        man = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "man")
        for page in ("ringsift.1", "ringsift-modem.1", "ringsift-loop.1", "ringsift-calls.1"):
            with self.subTest(page=page):
                run = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z",
                                      os.path.join(man, page)], capture_output=True, text=True)
                self.assertEqual((run.returncode, run.stderr), (0, ""))


    def rendered(self, page):
        if shutil.which("groff") is None:
            self.skipTest("groff is not installed")
        man = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "man")
        return subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", os.path.join(man, page)],
                              capture_output=True, text=True, check=True).stdout

    @staticmethod
    def section(text, name):
        return re.search(r"\n%s\n(.*?)\n(?=[A-Z][A-Z ]+\n)" % name, text, re.S).group(1)

    def test_the_loop_page_lists_every_option_and_status(self):
        page = self.rendered("ringsift-loop.1")
        usage = subprocess.run([LOOP, "--help"], capture_output=True, text=True,
                               check=True).stdout
        option_lines = "\n".join(re.findall(r"(?m)^  -.*$", usage))
        options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-[a-zA-Z])\b", option_lines))
        self.assertGreaterEqual(options, {"--device", "--delay", "-r", "--max-delay", "-h",
                                          "--help", "-V", "--version"})
        for option in options:
            self.assertIn(option, self.section(page, "OPTIONS"), option)
        statuses = re.search(r"Exit status: (.*?)More in", usage, re.S).group(1)
        exit_status = self.section(page, "EXIT STATUS")
        for status in re.findall(r"\b\d+\b", statuses) + ["129", "130", "131", "143"]:
            self.assertRegex(exit_status, r"(?m)^ {7}(\d+, )*%s\b" % status)
        # What it does with each of ringsift's statuses.
        acts = self.section(page, "WHAT THE LOOP DOES WITH EACH END OF RINGSIFT")
        for status in ("0", "1", "2", "64", "126", "SIGHUP, SIGINT, SIGQUIT, SIGTERM"):
            self.assertRegex(acts, r"(?m)^ {7}%s\b" % status)

    def test_the_ringsift_page_lists_every_status_and_the_loops(self):
        exit_status = self.section(self.rendered("ringsift.1"), "EXIT STATUS")
        for status in ("0", "1", "2", "64", "128 \\+ n"):
            self.assertRegex(exit_status, r"(?m)^ {7}%s\b" % status)
        for loops in ("ringsift-loop(1)", "status 78", "71", "outcome call-recognised"):
            self.assertIn(loops, re.sub(r"\s+", " ", exit_status))


class PlainBuild(unittest.TestCase):
    SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

    def configure(self, *options):
        build = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, build)
        # As on a machine without GoogleTest.
        run = subprocess.run(["cmake", "-S", self.SOURCE, "-B", build,
                              "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", *options],
                             capture_output=True, text=True, timeout=120)
        return build, run

    def test_the_programs_need_no_test_tools(self):
        build, run = self.configure("-DBUILD_TESTING=OFF", "-DRINGSIFT_DOS=OFF")
        self.assertEqual(run.returncode, 0, run.stderr)
        targets = subprocess.run(["cmake", "--build", build, "--target", "help"],
                                 capture_output=True, text=True, check=True).stdout
        for target in ("ringsift", "ringsift-modem", "ringsift-calls", "install"):
            self.assertRegex(targets, r"\.\.\. %s\n" % target)
        self.assertNotIn("ringsift_tests", targets)

    def test_tests_without_googletest_say_what_to_do(self):
        _, run = self.configure("-DRINGSIFT_DOS=OFF")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("-DBUILD_TESTING=OFF", run.stderr)


class ModemOptions(unittest.TestCase):
    def test_help_goes_to_stdout_with_the_command_language(self):
        for flag in ("--help", "-h"):
            run = subprocess.run([PATHS.modem, flag], capture_output=True, text=True, timeout=10)
            self.assertEqual(run.returncode, 0)
            self.assertEqual(run.stderr, "")
            for needed in ("--caller-id", "call rings=1", "AT+VCID", "when-open", "unplug"):
                self.assertIn(needed, run.stdout)

    def test_a_wrong_option_is_refused_with_the_usage(self):
        for args, why in ((["--bogus"], "unknown option --bogus"),
                          (["--speed"], "option --speed needs a value"),
                          (["--speed=fast"], '--speed takes bits per second, not "fast"'),
                          (["extra"], "unexpected argument extra")):
            with self.subTest(args=args):
                run = subprocess.run([PATHS.modem, *args], capture_output=True, text=True,
                                     timeout=10, stdin=subprocess.DEVNULL)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stdout, "")
                self.assertRegex(run.stderr, "^ringsift-modem: %s\nusage: ringsift-modem " %
                                 re.escape(why))

    def test_both_forms_of_an_option_with_a_value_work(self):
        for args in (["--speed=9600"], ["--speed", "9600"]):
            with self.subTest(args=args):
                proc = subprocess.Popen([PATHS.modem, *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
                device = proc.stdout.readline().strip()
                self.assertTrue(device.startswith("/dev/"), device)
                out, _ = proc.communicate("quit\n", timeout=10)
                self.assertEqual(proc.returncode, 0)


if __name__ == "__main__":
    unittest.main()
