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
                                       ("ringsift::stored::screenImage", 1000),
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


class ManPages(unittest.TestCase):
    def test_the_man_pages_render_without_warnings(self):
        if shutil.which("groff") is None:
            self.skipTest("groff is not installed")
        man = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "man")
        for page in ("ringsift.1", "ringsift-modem.1", "ringsift-loop.1"):
            with self.subTest(page=page):
                run = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z",
                                      os.path.join(man, page)], capture_output=True, text=True)
                self.assertEqual((run.returncode, run.stderr), (0, ""))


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
        for target in ("ringsift", "ringsift-modem", "install"):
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
