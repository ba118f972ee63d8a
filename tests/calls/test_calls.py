"""ringsift-calls as users run it: the list in its three forms from logs
of each outcome, the journal's forms, cut and garbled lines, the filters,
what it refuses, the advice, the picture (rendered and looked at), and a
log the real ringsift wrote against ringsift-modem."""

import csv
import io
import json
import os
import pty
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
LOGS = os.path.join(HERE, "logs")
CALLS = os.environ.get("RINGSIFT_CALLS_BIN", "ringsift-calls")

START = ('start device="/dev/ttyACM0" port=COM1 speed=2400 format=8N1 ring-window=10 '
         'hold-off=48 keyword="RING" init="ATS0=0 X3 V1" answer="ATS0=1"')


def stamp(seconds, offset="+01:00"):
    """A time of the log: seconds after 2026-12-20 08:00:00 local time."""
    whole = int(seconds * 1000 + 0.5) + 8 * 3600 * 1000
    day, rest = divmod(whole, 86400 * 1000)
    return "2026-12-%02dT%02d:%02d:%02d.%03d%s" % (
        20 + day, rest // 3600000, rest // 60000 % 60, rest // 1000 % 60, rest % 1000, offset)


def log(*events):
    """Lines of a log from (seconds, event) pairs."""
    return "".join("%s %s\n" % (stamp(t), e) for t, e in events)


def setting_start(ring_window, hold_off):
    return START.replace("ring-window=10", "ring-window=%d" % ring_window).replace(
        "hold-off=48", "hold-off=%d" % hold_off)


def machine_call(t0, number=None, start=START):
    events = [(t0, start), (t0, "watching"), (t0 + 2, "ring"),
              (t0 + 2, "ring-window-opened seconds=10")]
    if number:
        events.append((t0 + 2.1, 'caller-id number="%s" name="CALLER %s"' % (number, number)))
    return events + [(t0 + 12.05, "outcome call-recognised"), (t0 + 12.2, "end status=0")]


def people_call(t0, thrown=2, number=None):
    events = [(t0, START), (t0, "watching"), (t0 + 2, "ring"),
              (t0 + 2, "ring-window-opened seconds=10")]
    if number:
        events.append((t0 + 3.5, 'caller-id number="%s"' % number))
    return events + [(t0 + 8, "ring"), (t0 + 8, "hold-off-started seconds=48"),
                     (t0 + 56.05, "hold-off-ended"), (t0 + 56.05, "watching"),
                     (t0 + 56.05, "discarded bytes=%d rings=%d" % (8 * thrown, thrown))]


def run(*args, stdin=None, env=None):
    return subprocess.run([CALLS, *args], input=stdin, capture_output=True, text=True,
                          timeout=120, env=env)


class Work(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        os.chmod(self.dir, 0o700)
        self.addCleanup(shutil.rmtree, self.dir)

    def file(self, name, text, mode="w"):
        path = os.path.join(self.dir, name)
        with open(path, mode) as f:
            f.write(text)
        return path


class Listing(Work):
    """Logs of each outcome in the table, as CSV and as JSON lines."""

    def each_outcome(self):
        return log(
            *machine_call(0, number="5551234"),
            *people_call(100, thrown=3, number="P"),
            (200, "end status=0"),
            *people_call(300, thrown=8), (357, "outcome key-pressed"), (357.1, "end status=1"),
            *people_call(500, thrown=8),
            (557, 'fault report="Error 57  at pgm-ctr: 902 " reason="/dev/ttyACM0: gone"'),
            (557, "end status=2"),
            *people_call(700, thrown=8), (757, "end signal=SIGTERM"))

    def test_each_outcome_as_json_lines(self):
        out = run("--json", self.file("calls.log", self.each_outcome()))
        self.assertEqual((out.returncode, out.stderr), (0, ""))
        calls = [json.loads(line) for line in out.stdout.splitlines()]
        self.assertEqual([c["outcome"] for c in calls],
                         ["machine", "people", "key", "fault", "stopped"])
        self.assertEqual([c["call"] for c in calls], [1, 2, 3, 4, 5])
        first, second = calls[0], calls[1]
        for key in ("start", "device", "number", "name", "rings", "ring_times", "discarded_rings",
                    "outcome", "ring_window", "hold_off"):
            self.assertIn(key, first)
        self.assertEqual(first["start"], "2026-12-20T08:00:02.000+01:00")
        self.assertEqual((first["device"], first["number"], first["name"]),
                         ("/dev/ttyACM0", "5551234", "CALLER 5551234"))
        self.assertEqual((first["rings"], first["ring_times"], first["discarded_rings"]),
                         (1, [0.0], 0))
        self.assertEqual((first["ring_window"], first["hold_off"]), (10, 48))
        self.assertAlmostEqual(first["decided_after"], 10.05)
        self.assertEqual(second["number"], "private")  # the modem's P, in an older log
        self.assertIsNone(second["name"])
        self.assertEqual((second["rings"], second["ring_times"], second["discarded_rings"]),
                         (2, [0.0, 6.0], 3))
        self.assertEqual(calls[3]["fault"], "Error 57  at pgm-ctr: 902 ")
        self.assertEqual(calls[4]["signal"], "SIGTERM")

    def test_the_table_lines_up_and_csv_reads_back(self):
        path = self.file("calls.log", self.each_outcome())
        table = run(path)
        self.assertEqual(table.returncode, 0)
        lines = table.stdout.splitlines()
        self.assertEqual(len(lines), 6)
        head = lines[0]
        for column in ("START", "NUMBER", "OUTCOME", "RING TIMES"):
            at = head.index(column)
            for line in lines[1:]:
                self.assertNotEqual(line[at], " ", (column, line))
                self.assertEqual(line[at - 2:at], "  ", (column, line))
        self.assertIn("2026-12-20 08:00:02", lines[1])
        self.assertRegex(lines[2], r"  private  .*people .* 0\.0 6\.0$")
        rows = list(csv.DictReader(io.StringIO(run("--csv", path).stdout)))
        self.assertEqual([r["outcome"] for r in rows],
                         ["machine", "people", "key", "fault", "stopped"])
        self.assertEqual(rows[1]["ring_times"], "0.0 6.0")
        self.assertEqual(rows[0]["number"], "5551234")

    def test_caller_id_that_would_act_on_a_terminal_or_a_spreadsheet_is_shown_plainly(self):
        text = log((0, START), (0, "watching"), (2, "ring"),
                   (2, "ring-window-opened seconds=10"),
                   (3, r'caller-id number="=1+2" name="\x1B]0;owned\x07 M\xFCller, \"J\""'),
                   (12.05, "outcome call-recognised"))
        path = self.file("calls.log", text)
        table = run(path).stdout
        self.assertNotIn("\x1b", table)
        self.assertIn(r"\x1B]0;owned\x07 M\xFCller", table)
        row = next(csv.DictReader(io.StringIO(run("--csv", path).stdout)))
        self.assertEqual(row["number"], "'=1+2")
        self.assertEqual(row["name"], r'\x1B]0;owned\x07 M\xFCller, "J"')
        call = json.loads(run("--json", path).stdout)
        self.assertEqual(call["name"], '\x1b]0;owned\x07 M\u00fcller, "J"')


class JournalForms(Work):
    """The journal's -o cat and -o short-iso give the calls a log file gives."""

    def test_cat_and_short_iso_read_as_the_file(self):
        text = log(*machine_call(0, "5551234"), *people_call(100), *machine_call(300))
        plain = run("--json", self.file("calls.log", text))
        cat = "-- Journal begins at Mon 2026-12-14 --\n" + text
        short = "".join("2026-12-20T08:00:00+0100 host ringsift-loop[4242]: " + line + "\n"
                        for line in text.splitlines())
        short += "2026-12-20T08:06:00+0100 host ringsift-loop[4242]: ringsift-loop: status 0\n"
        short += "-- Boot 1a2b3c --\n"
        for form in (cat, short):
            got = run("--json", "-", stdin=form)
            self.assertEqual((got.returncode, got.stderr), (0, ""))
            self.assertEqual(got.stdout, plain.stdout)
        self.assertEqual(len(plain.stdout.splitlines()), 3)


class UnreadableLines(Work):
    def test_cut_and_garbled_lines_are_counted_named_and_left_out(self):
        text = log(*people_call(0))
        text += stamp(60) + ' caller-id number="55512'   # cut by a full disk
        text += "\n" + stamp(61)[:15] + "\n"
        text += "\x00\x01garbage\xff".encode("latin-1").decode("latin-1") + "\n"
        text += "x" * 70000 + "\n"
        text += log(*machine_call(100))
        path = self.file("calls.log", text.encode("latin-1"), "wb")
        got = run("--json", path)
        self.assertEqual(got.returncode, 0)
        self.assertEqual([json.loads(line)["outcome"] for line in got.stdout.splitlines()],
                         ["people", "machine"])
        self.assertRegex(got.stderr, r"^ringsift-calls: 4 lines could not be read, left out:\n")
        self.assertIn("calls.log:10: a quoted value that does not end (the line is cut)",
                      got.stderr)
        self.assertIn("and 1 more", got.stderr)

    def test_a_newer_log_is_read_as_far_as_it_goes(self):
        text = log((0, "start version=3 " + START[len("start "):]), (0, "watching"),
                   (1, 'a-new-event what="it is"'), (2, "ring"),
                   (2, "ring-window-opened seconds=10"), (12.05, "outcome call-recognised"))
        got = run("--json", self.file("calls.log", text))
        self.assertEqual(json.loads(got.stdout)["log_version"], 3)
        self.assertIn("version 3, newer than this program knows", got.stderr)


class Filters(Work):
    def test_since_until_number_and_device(self):
        text = log(*machine_call(0, "5551234"), *people_call(3600, number="5559999"),
                   *machine_call(86400))
        path = self.file("calls.log", text)

        def calls(*args):
            got = run("--json", *args, path)
            self.assertEqual(got.returncode, 0, got.stderr)
            return [json.loads(line)["start"][:16] for line in got.stdout.splitlines()]

        self.assertEqual(calls("--since=2026-12-20T09:00+01:00"),
                         ["2026-12-20T09:00", "2026-12-21T08:00"])
        self.assertEqual(calls("--until", "2026-12-20T09:00+01:00"),
                         ["2026-12-20T08:00", "2026-12-20T09:00"])
        self.assertEqual(calls("--since=2026-12-20T07:30Z", "--until=2026-12-20T08:00Z"),
                         ["2026-12-20T09:00"])
        env = dict(os.environ, TZ="Europe/Berlin")
        got = run("--json", "--since=2026-12-21", path, env=env)
        self.assertEqual(len(got.stdout.splitlines()), 1)
        self.assertEqual(calls("--number=9999"), ["2026-12-20T09:00"])
        self.assertEqual(calls("--device=ttyACM0"), calls())
        self.assertEqual(calls("--device=/dev/ttyUSB0"), [])

    def test_rotated_logs_named_in_any_order_are_read_oldest_first(self):
        # One run that the rotation cut in two: its start in the older file.
        lines = log(*people_call(0), *machine_call(200)).splitlines(keepends=True)
        older = self.file("calls.log.1", "".join(lines[:4]))
        newer = self.file("calls.log", "".join(lines[4:]))
        got = run("--json", newer, older)
        calls = [json.loads(line) for line in got.stdout.splitlines()]
        self.assertEqual([(c["outcome"], c["rings"], c["hold_off"]) for c in calls],
                         [("people", 2, 48), ("machine", 1, 48)])


class Refusals(Work):
    def test_options_it_cannot_take(self):
        path = self.file("calls.log", log(*machine_call(0)))
        for args, words in (
                (["--colour"], "unknown option --colour"),
                (["--since=last week"], "no date or time"),
                (["--ring-window=5"], "6..30"),
                (["--hold-off=121"], "10..120"),
                (["--csv", "--json"], "not both"),
                (["--advise", "--csv"], "not --csv"),
                (["--cadence=2/4"], "go with --advise"),
                (["--advise", "--cadence=2"], "ON/OFF"),
                (["--advise", "--cadence=2/4", path], "logs or a cadence"),
                (["--advise", "--country=zz"], "known: us"),
                (["--advise", "--country=us", "--rings=40"], "2..30"),
                (["--advise", "--country=us", "--double-ring=three"], "one or two"),
                (["--rings=3"], "go with --cadence"),
                (["--advise", "--country=us", "--number=5"], "a cadence has none"),
                (["--svg"], "needs a value")):
            with self.subTest(args=args):
                got = run(*args)
                self.assertEqual(got.returncode, 2)
                self.assertEqual(got.stdout, "")
                self.assertIn(words, got.stderr)
                self.assertRegex(got.stderr, r"^ringsift-calls: .*; see ringsift-calls --help\n$")

    def test_logs_it_will_not_open(self):
        shared = os.path.join(self.dir, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)  # as /tmp
        target = self.file("calls.log", log(*machine_call(0)))
        os.symlink(target, os.path.join(shared, "calls.log"))
        own = os.path.join(self.dir, "link.log")
        os.symlink(target, own)  # in a directory of our own a link is ours
        self.assertEqual(run(own).returncode, 0)
        for path, words in ((os.path.join(shared, "calls.log"),
                             "a symbolic link in a directory others can write"),
                            (os.path.join(self.dir, "missing.log"), "No such file"),
                            (self.dir, "not a file or FIFO"),
                            ("/dev/null", "not a file or FIFO")):
            with self.subTest(path=path):
                got = run(path)
                self.assertEqual((got.returncode, got.stdout), (2, ""))
                self.assertIn(words, got.stderr)

    def test_a_terminal_on_standard_input_is_refused_not_waited_on(self):
        parent, child = pty.openpty()
        self.addCleanup(os.close, parent)
        try:
            got = subprocess.run([CALLS], stdin=child, capture_output=True, text=True, timeout=10)
        finally:
            os.close(child)
        self.assertEqual(got.returncode, 2)
        self.assertIn("no log: name one, or pipe one in", got.stderr)

    def test_a_fifo_is_waited_on_for_its_writer_and_read_to_its_end(self):
        fifo = os.path.join(self.dir, "calls.fifo")
        os.mkfifo(fifo, 0o600)
        reader = subprocess.Popen([CALLS, "--json", fifo], stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: reader.poll() is None and reader.kill())
        time.sleep(0.5)  # the reader is there first, and waits
        self.assertIsNone(reader.poll())
        # Opened for writing without waiting: refused until a reader is there.
        deadline = time.monotonic() + 10
        while True:
            try:
                fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                self.assertLess(time.monotonic(), deadline, "the reader never opened the FIFO")
                time.sleep(0.05)
        os.set_blocking(fd, True)
        os.write(fd, log(*machine_call(0)).encode())
        os.close(fd)
        out, _ = reader.communicate(timeout=30)
        self.assertEqual(reader.returncode, 0)
        self.assertEqual(json.loads(out)["outcome"], "machine")


def people_every(t0, period, rings, ring_window=10, hold_off=10):
    """The log ringsift writes for a people's call of `rings` rings
    `period` s apart at R:ring_window W:hold_off (worked out by hand: each
    hold-off from the read of its ring for W s, its rings thrown away)."""
    events = [(t0, setting_start(ring_window, hold_off)), (t0, "watching")]
    arrivals = [t0 + 2 + i * period for i in range(rings)]
    phase, window_from, hold_until, thrown = "watch", 0, 0, 0
    for a in arrivals:
        read = a + 0.5
        if phase == "hold" and a < hold_until:
            thrown += 1
            continue
        if phase == "hold":
            events += [(hold_until, "hold-off-ended"), (hold_until, "watching"),
                       (hold_until, "discarded bytes=%d rings=%d" % (8 * thrown, thrown))]
            phase, thrown = "watch", 0
        if phase == "window" and read > window_from + ring_window:
            events.append((window_from + ring_window + 0.05, "outcome call-recognised"))
            return events
        events.append((read, "ring"))
        if phase == "watch":
            events.append((read, "ring-window-opened seconds=%d" % ring_window))
            phase, window_from = "window", read
        else:
            events.append((read, "hold-off-started seconds=%d" % hold_off))
            phase, hold_until = "hold", read + hold_off + 0.05
    if phase == "window":
        events.append((window_from + ring_window + 0.05, "outcome call-recognised"))
    elif phase == "hold":
        events += [(hold_until, "hold-off-ended"), (hold_until, "watching"),
                   (hold_until, "discarded bytes=%d rings=%d" % (8 * thrown, thrown))]
    return events


class Advice(Work):
    def advice(self, *args, stdin=None):
        got = run("--advise", "--json", *args, stdin=stdin)
        self.assertEqual(got.returncode, 0, got.stderr)
        return json.loads(got.stdout)

    @staticmethod
    def setting(advice, ring_window, hold_off):
        return advice["settings"][(ring_window - 6) * 111 + hold_off - 10]

    def test_the_real_log_of_a_call_that_rang_past_its_hold_off(self):
        # ringsift's own log: 4 rings 6 s apart at R:6 W:10, taken for the machine.
        path = os.path.join(LOGS, "four-rings-at-w10.log")
        a = self.advice(path)
        for key in ("period", "current", "settings", "recommended", "warnings"):
            self.assertIn(key, a)
        self.assertEqual(len(a["settings"]), 25 * 111)
        self.assertAlmostEqual(a["period"]["seconds"], 6.0, places=2)
        self.assertEqual((a["current"]["ring_window"], a["current"]["hold_off"]), (6, 10))
        self.assertEqual(a["current"]["wrong"], [1])
        here = self.setting(a, 6, 10)
        self.assertEqual((here["wrong"], here["why"], here["changed"]), ([1], ["past-hold-off"], []))
        # Its 4th ring came 18 s after the first: a hold-off of 12 s from the
        # second ring's read takes it in.
        self.assertEqual(self.setting(a, 6, 11)["wrong"], [1])
        self.assertEqual(self.setting(a, 6, 12)["wrong"], [])
        self.assertEqual(self.setting(a, 6, 12)["changed"], [1])
        self.assertEqual((a["recommended"]["ring_window"], a["recommended"]["hold_off"]), (7, 13))
        self.assertTrue(any("only by the half second" in w for w in a["warnings"]))
        text = run("--advise", path).stdout
        self.assertIn("Current setting R:6 W:10: 0 of 1 calls decided as their callers meant",
                      text)
        self.assertIn("it rang on past the hold-off, then stopped", text)
        self.assertIn("Recommended: R:7 W:13", text)

    def test_a_peoples_call_of_eight_rings_at_w10_is_fixed_by_a_longer_hold_off(self):
        # A fast ring, 2 s apart: the hold-off throws away rings 3 to 7 and
        # the 8th opens a window that runs out.
        path = self.file("calls.log", log(*people_every(0, 2.0, 8),
                                          *machine_call(600, start=setting_start(10, 10))))
        listed = [json.loads(line) for line in run("--json", path).stdout.splitlines()]
        self.assertEqual([(c["outcome"], c["rings"], c["discarded_rings"]) for c in listed],
                         [("machine", 3, 5), ("machine", 1, 0)])
        a = self.advice(path)
        self.assertEqual(a["current"]["wrong"], [1])
        self.assertEqual(self.setting(a, 10, 10)["why"], ["past-hold-off"])
        for w in range(10, 121):
            self.assertEqual(self.setting(a, 10, w)["wrong"], [1] if w < 12 else [], w)
        self.assertEqual(a["recommended"]["hold_off"], 13)

    def test_each_country_and_a_cadence_of_ones_own(self):
        a = self.advice("--cadence=2/4", "--ring-window=6")
        self.assertEqual(a["current"]["wrong"], [])
        self.assertTrue(any("R:6 holds people's calls off only by the half second" in w
                            for w in a["warnings"]))
        self.assertEqual((a["recommended"]["ring_window"], a["recommended"]["hold_off"]), (7, 37))
        self.assertEqual(a["calls"], 8)
        uk = self.advice("--country=gb", "--double-ring=two")
        self.assertIsNone(uk["recommended"])
        self.assertTrue(any("each burst of a double ring" in w for w in uk["warnings"]))
        text = run("--advise", "--country=gb").stdout
        self.assertIn("Ringing: United Kingdom (0.4/0.2/0.4/2)", text)
        self.assertIn("Recommended: R:6 W:", text)

    def test_a_log_without_a_decided_call(self):
        text = log(*people_call(0, thrown=8), (57, "end signal=SIGTERM"))
        got = run("--advise", self.file("calls.log", text))
        self.assertEqual(got.returncode, 1)
        self.assertIn("no calls to advise on (each was ended by a key, a fault or a stop)",
                      got.stderr)


def read_png(path):
    """Width, height and rows of RGB pixels of an 8-bit RGB or RGBA PNG (rsvg-convert's)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            size = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up = previous[i]
            corner = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else corner)) & 0xFF
        # As RGB, whichever the file has.
        rows.append(bytes(b for x in range(width) for b in line[x * size:x * size + 3]))
        previous = line
    return width, height, rows


class Picture(Work):
    def render(self, *args):
        if shutil.which("rsvg-convert") is None:
            self.skipTest("rsvg-convert is not installed (Debian librsvg2-bin)")
        svg = os.path.join(self.dir, "calls.svg")
        got = run(*args, "--svg=" + svg)
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(os.stat(svg).st_mode & 0o777, 0o600)
        png = os.path.join(self.dir, "calls.png")
        subprocess.run(["rsvg-convert", "-o", png, svg], check=True, timeout=60)
        width, height, rows = read_png(png)
        tree = ElementTree.parse(svg)
        return tree, (width, height, rows)

    @staticmethod
    def pixel(image, x, y):
        width, _, rows = image
        x, y = int(round(x)), int(round(y))
        return tuple(rows[y][x * 3:x * 3 + 3])

    def test_the_timeline_and_the_heat_map_show_what_the_advice_says(self):
        path = self.file("calls.log", log(*people_every(0, 2.0, 8),
                                          *machine_call(600, "5550001", setting_start(10, 10))))
        tree, image = self.render("--advise", path)
        ns = {"s": "http://www.w3.org/2000/svg"}
        root = tree.getroot()
        self.assertEqual(image[0], int(float(root.get("width"))))
        cells = root.findall(".//s:rect[@class='cell']", ns)
        self.assertEqual(len(cells), 25 * 111)

        def cell(r, w):
            return next(c for c in cells if c.get("data-r") == str(r) and c.get("data-w") == str(w))

        def centre(element):
            return (float(element.get("x")) + float(element.get("width")) / 2,
                    float(element.get("y")) + float(element.get("height")) / 2)

        # A setting that gets the 8-ring call wrong is red, one that gets
        # every call right is pale green.
        wrong, right = cell(20, 11), cell(20, 60)
        self.assertEqual(wrong.get("data-wrong"), "1")
        self.assertEqual(right.get("data-wrong"), "0")
        r, g, b = self.pixel(image, *centre(wrong))
        self.assertGreater(r, 140)
        self.assertLess(g, 60)
        r, g, b = self.pixel(image, *centre(right))
        self.assertTrue(g > r and g > b and g > 200, (r, g, b))
        # The current setting is framed in black, the recommended in purple.
        for cls, colour in (("current", (0, 0, 0)), ("recommended", (0x7b, 0x2f, 0xbf))):
            mark = root.find(".//s:rect[@class='%s']" % cls, ns)
            x, y = float(mark.get("x")), float(mark.get("y")) + float(mark.get("height")) / 2
            self.assertEqual(self.pixel(image, x, y), colour, cls)
        current = root.find(".//s:rect[@class='current']", ns)
        self.assertEqual((current.get("data-r"), current.get("data-w")), ("10", "10"))
        recommended = root.find(".//s:rect[@class='recommended']", ns)
        self.assertEqual(recommended.get("data-w"), "13")
        # The 8-ring call is drawn on red with its rings as dark ticks and a
        # blue dot (taken for the machine); the machine call on white.
        rows = root.findall(".//s:g[@class='call']", ns)
        self.assertEqual([row.get("data-call") for row in rows], ["1", "2"])
        first = rows[0]
        self.assertEqual(first.get("data-right"), "false")
        y = float(first.get("data-y"))
        self.assertGreater(self.pixel(image, 310, y + 2)[0], 240)
        self.assertLess(self.pixel(image, 310, y + 2)[1], 230)  # red, not white
        ticks = first.findall("s:line[@class='ring']", ns)
        self.assertEqual(len(ticks), 8)
        for tick in ticks:
            self.assertLess(max(self.pixel(image, float(tick.get("x1")), y + 3)), 100)
        dot = first.find("s:circle", ns)
        self.assertEqual(dot.get("class"), "decision machine")
        self.assertEqual(self.pixel(image, float(dot.get("cx")), float(dot.get("cy"))),
                         (0x1f, 0x5f, 0xb4))
        self.assertIn("5550001", "".join(rows[1].itertext()))
        self.assertEqual(self.pixel(image, 310, float(rows[1].get("data-y")) + 2), (255, 255, 255))

    def test_the_list_with_a_picture_and_a_picture_over_a_named_file(self):
        path = self.file("calls.log", log(*machine_call(0)))
        svg = self.file("calls.svg", "old")
        got = run(path, "--svg=" + svg)
        self.assertEqual(got.returncode, 0)
        self.assertIn("CALL  START", got.stdout)  # the list, as without a picture
        with open(svg) as f:
            self.assertTrue(f.read().startswith("<?xml"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["calls.log", "calls.svg"])
        got = run(path, "--svg=" + os.path.join(self.dir, "no", "such", "calls.svg"))
        self.assertEqual(got.returncode, 2)


class RealRun(unittest.TestCase):
    """The log the real ringsift writes against ringsift-modem."""

    def test_a_call_ringsift_took_for_the_machine_is_shown_and_advised_on(self):
        sys.path.insert(0, os.path.join(HERE, "..", "posix"))
        from harness import Modem  # noqa: E402
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        os.chmod(work, 0o700)
        lock = os.path.join(work, "lock")
        os.mkdir(lock)
        os.chmod(lock, 0o1777)
        logfile = os.path.join(work, "calls.log")
        modem = Modem(os.environ["RINGSIFT_MODEM_BIN"], "--caller-id")
        self.addCleanup(modem.close)
        ringsift = subprocess.Popen(
            [os.environ["RINGSIFT_BIN"], "--log=" + logfile, "R:6", "W:10"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            env=modem.env(lock))
        self.addCleanup(lambda: ringsift.poll() is None and ringsift.kill())
        modem.wait_for(r"command ATS0=0 X3 V1")
        # The first ring comes well after the reply to the init string has been
        # read: inside that read's half-second settle it would be stamped late.
        modem.send("call rings=4 on=2 off=4 after=2 nmbr=5551234 name=JOHN_DOE")
        self.assertEqual(ringsift.wait(timeout=90), 0)
        got = run("--json", logfile)
        self.assertEqual(got.returncode, 0, got.stderr)
        call = json.loads(got.stdout)
        self.assertEqual((call["outcome"], call["rings"], call["discarded_rings"]),
                         ("machine", 3, 1))
        self.assertEqual((call["number"], call["name"]), ("5551234", "JOHN DOE"))
        self.assertEqual(call["device"], modem.device)
        for seen, expected in zip(call["ring_times"], (0, 6, 18)):
            self.assertAlmostEqual(seen, expected, delta=0.3)
        advice = json.loads(run("--advise", "--json", logfile).stdout)
        self.assertEqual(advice["current"]["wrong"], [1])
        self.assertEqual(advice["recommended"]["hold_off"], 13)
        self.assertFalse(any("in the log than in their replay" in w for w in advice["warnings"]))


if __name__ == "__main__":
    unittest.main()
