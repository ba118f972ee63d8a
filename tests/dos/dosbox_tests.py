#!/usr/bin/env python3
"""End-to-end tests of RINGSIFT.COM in DOSBox.

    dosbox_tests.py --build-dir BUILD SCENARIO

Each scenario starts its own headless DOSBox with its own TCP port, runs
RINGSIFT.COM under RUNNER.COM and checks the exit status, the bytes on the
serial line and the exact bytes of video memory. Some compare the screen
with the simulated PC (sim_screens) cell for cell.
"""

import argparse
import functools
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_harness import (DosBox, ScriptedModem, free_port, parse_runner_output,  # noqa: E402
                            runner_command, ticks, TICKS_PER_SECOND)

INIT = b"ATS0=0 X3 V1\r"
ANSWER = b"ATS0=1\r"
RING = b"\r\nRING\r\n"
ENTER = 0x1C0D
F1 = 0x3B00  # an extended key: character code 0, scan code 3Bh
RIGHT_MARK, LEFT_MARK = 0x10, 0x11
WATCH_MARK = (21, 27, RIGHT_MARK)
WINDOW_MARK = (22, 20, RIGHT_MARK)
HOLD_OFF_MARK = (23, 18, RIGHT_MARK)
COUNTDOWNS = ((22, 47), (23, 48))  # five cells each

BUILD = None


class Failure(AssertionError):
    pass


def check(condition, message, *screens):
    if not condition:
        raise Failure(message + "".join("\n--- screen at tick %d ---\n%s" % (s.tick, s.dump()) for s in screens))


def sim(args):
    """Runs sim_screens and returns its decoded output."""
    tool = os.path.join(BUILD, "tests", "dos", "sim_screens")
    with tempfile.NamedTemporaryFile(suffix=".bin") as out:
        run = subprocess.run([tool, out.name] + args, capture_output=True, text=True, timeout=120)
        check(run.returncode == 0, "sim_screens failed: %s %s" % (run.stdout, run.stderr))
        with open(out.name, "rb") as f:
            result = parse_runner_output(f.read())
    result.sent = run.stdout.strip()
    return result


def session(serial="disabled", timeout=60, machine="svga_s3"):
    return DosBox(BUILD, serial=serial, timeout=timeout, machine=machine)


def runner_runs(prefix, commands, script, timeout=60):
    """RUNNER commands (each writing <prefix><n>.BIN) run one after another in
    one DOSBox, against a scripted modem that plays `script` to each run.
    Returns their results and the modem (closed), for what it received."""
    modem = ScriptedModem(INIT, every_run=True)
    box = session(serial=modem.serial_setting(), timeout=timeout)
    try:
        modem.play(script)
        box.start([command(out="%s%d.BIN" % (prefix, n)) for n, command in enumerate(commands)])
        box.finish()
        return [box.runner_result("%s%d.BIN" % (prefix, n)) for n in range(len(commands))], modem
    finally:
        box.cleanup()
        modem.close()


def run_once(commands, **session_options):
    """Runs the commands in a DOSBox of their own; RUNNER's result of the first."""
    box = session(**session_options)
    try:
        box.start(commands)
        box.finish()
        return box.runner_result()
    finally:
        box.cleanup()


def phase_marks(screen):
    """Which phase rows carry both markers."""
    rows = {"watch": (21, 27, 53), "window": (22, 20, 61), "hold-off": (23, 18, 62)}
    return sorted(name for name, (row, left, right) in rows.items()
                  if screen.char(row, left) == RIGHT_MARK and screen.char(row, right) == LEFT_MARK)


def check_cleared(screen):
    blank = all(screen.char(r, c) == 0x20 and screen.attr(r, c) == 0x07 for r in range(1, 26) for c in range(1, 81))
    check(blank, "the screen is not cleared in attribute 07h at the end", screen)
    check(screen.cursor == (1, 1), "the cursor is at %s, not at row 1, column 1" % (screen.cursor,), screen)
    check(not screen.cursor_shape & 0x2000, "the cursor is left hidden", screen)


def check_machine_restored(result):
    """Vectors, PIC mask and COM1 as they were (DTR and RTS down)."""
    m = result.machine
    check(m is not None, "RUNNER reported no machine state")
    names = ("0Bh (IRQ3)", "0Ch (IRQ4)", "1Bh", "1Ch", "23h", "24h")
    for name, was, now in zip(names, m["vectors_before"], m["vectors_after"]):
        check(was == now, "vector %s is %04X:%04X after the run, %04X:%04X before"
              % (name, now >> 16, now & 0xFFFF, was >> 16, was & 0xFFFF))
    check(m["pic_after"] == m["pic_before"], "PIC mask %02Xh after the run, %02Xh before"
          % (m["pic_after"], m["pic_before"]))
    before, after = result.uart_before, result.uart_after
    check(before is not None, "RUNNER reported no COM1 registers")
    check(after == dict(before, mcr=before["mcr"] & ~0x03),
          "COM1 is not handed back as found (with DTR and RTS down):\n before %s\n after  %s" % (before, after))


def countdown(screen, row, column):
    return screen.text(row, column, 5)


def compare_screens(dos, simulated, what):
    """Cell for cell; only a countdown may differ, and then by one tick."""
    countdown_cells = {(r, c + i) for r, c in COUNTDOWNS for i in range(5)}
    for r in range(1, 26):
        for c in range(1, 81):
            if (r, c) in countdown_cells:
                continue
            check(dos.char(r, c) == simulated.char(r, c) and dos.attr(r, c) == simulated.attr(r, c),
                  "%s: cell %d,%d is %02X/%02X in DOSBox and %02X/%02X on the simulated PC"
                  % (what, r, c, dos.char(r, c), dos.attr(r, c), simulated.char(r, c), simulated.attr(r, c)),
                  dos, simulated)
    for r, c in COUNTDOWNS:
        a, b = countdown(dos, r, c), countdown(simulated, r, c)
        for i in range(5):
            check(dos.attr(r, c + i) == simulated.attr(r, c + i),
                  "%s: countdown attribute differs at %d,%d" % (what, r, c + i), dos, simulated)
        if a == b:
            continue
        try:
            difference = abs(float(a) - float(b))
        except ValueError:
            raise Failure("%s: countdown at %d,%d reads %r in DOSBox and %r on the simulated PC"
                          % (what, r, c, a, b))
        check(difference <= 1 / TICKS_PER_SECOND + 0.011,
              "%s: countdown at %d,%d reads %s in DOSBox and %s on the simulated PC (more than a tick apart)"
              % (what, r, c, a, b), dos, simulated)
    check(dos.cursor == simulated.cursor, "%s: cursor at %s in DOSBox, %s on the simulated PC"
          % (what, dos.cursor, simulated.cursor), dos, simulated)
    check(bool(dos.cursor_shape & 0x2000) == bool(simulated.cursor_shape & 0x2000),
          "%s: the cursor is shown in one and hidden in the other" % what, dos, simulated)


# --- scenarios -----------------------------------------------------------------

def scenario_runtime():
    """The 64-bit division helpers and memmove of the DOS runtime, in real
    mode, against the host's own arithmetic."""
    m64 = (1 << 64) - 1
    values = [1, 2, 3, 7, 10, 255, 256, 65535, 65536, 0xFFFFFFFF, 1 << 32, (1 << 32) + 1, 1193182, 0x1800B0,
              1 << 63, m64, m64 - 1, 0x123456789ABCDEF0, 3 << 62]
    signed = [v - (1 << 64) for v in (m64, m64 - 9, 1 << 63 | 12345)]  # -1, -10, a large negative
    pairs = [(a, b) for a in values + [0] + [s & m64 for s in signed] for b in values + [s & m64 for s in signed]]
    pairs = [(a, b) for a, b in pairs if not (a == 1 << 63 and b == m64)]  # INT64_MIN / -1 overflows
    check(len(pairs) <= 640, "more cases than RTTEST.COM takes")

    def as_signed(v):
        return v - (1 << 64) if v >> 63 else v

    def c_divide(a, b):
        q = abs(a) // abs(b)
        q = -q if (a < 0) != (b < 0) else q
        return q, a - q * b

    box = session()
    try:
        box.put_file("DIV.IN", b"".join(struct.pack("<QQ", a, b) for a, b in pairs))
        box.start(["RTTEST.COM DIV.IN DIV.OUT"])
        box.finish()
        out = box.read_file("DIV.OUT")
    finally:
        box.cleanup()
    check(out is not None and len(out) == 32 * len(pairs) + 16, "RTTEST.COM wrote no full answer")
    for n, (a, b) in enumerate(pairs):
        got = struct.unpack_from("<QQqq", out, 32 * n)
        q, r = c_divide(as_signed(a), as_signed(b))
        want = (a // b, a % b, q, r)
        check(got == want, "%#x / %#x: got %s, want %s" % (a, b, got, want))
    check(out[-16:] == b"23456789ABCDEF\x00C", "memmove gave %r" % out[-16:])


def scenario_help():
    """HELP and /? (the DOS habit): the 20 help lines, as on the simulated
    PC, the cursor in column 1 below them, status 0; the port untouched
    (nothing on the line, COM1 exactly as it was)."""
    tails = ("HELP", "/?")
    modem = ScriptedModem(INIT)
    box = session(serial=modem.serial_setting())
    try:
        modem.play([])
        box.start([runner_command(out="H%d.BIN" % n, tail=tail, uart=(0x07, 0x000C, 0x00, 0x08, 0x00))
                   for n, tail in enumerate(tails)])
        box.finish()
        results = [box.runner_result("H%d.BIN" % n) for n in range(len(tails))]
    finally:
        box.cleanup()
        modem.close()
    expected = sim(["--tail", " HELP"])
    check(expected.status == 0 and expected.final.cursor == (21, 1), "the simulated help is not 20 lines")
    for tail, result in zip(tails, results):
        check(result.status == 0, "%s: status %d, not 0" % (tail, result.status), result.final)
        screen = result.final
        row, column = screen.cursor
        check(column == 1, "%s: after the help the cursor is in column %d, not 1" % (tail, column), screen)
        first = row - 20
        check(first >= 1, "%s: the help does not fit above the cursor" % tail, screen)
        for i in range(20):
            for c in range(1, 81):
                d = (screen.char(first + i, c), screen.attr(first + i, c))
                e = (expected.final.char(1 + i, c), expected.final.attr(1 + i, c))
                check(d == e, "%s: help line %d, column %d: %02X/%02X in DOSBox, %02X/%02X on the simulated PC"
                      % (tail, i + 1, c, d[0], d[1], e[0], e[1]), screen, expected.final)
        check(screen.text(first).strip() != "", "%s: the first help line is empty" % tail, screen)
        check(result.uart_after == result.uart_before, "%s: COM1 changed: before %s, after %s"
              % (tail, result.uart_before, result.uart_after))
    check(bytes(modem.received) == b"", "the help sent %r to the modem" % bytes(modem.received))


def scenario_dos_too_old():
    """Under DOS 2 the notice comes first, even before a help request."""
    result = run_once(["ver set 2 11", runner_command(tail="HELP")])
    screen = result.final
    row, column = screen.cursor
    check(column == 1 and row > 1, "the cursor is not at the start of a line after the notice", screen)
    expected = sim(["--tail", " HELP", "--dos", "2"])
    check(expected.final.cursor == (2, 1), "the simulated notice is not one line")
    for c in range(1, 81):
        check((screen.char(row - 1, c), screen.attr(row - 1, c)) ==
              (expected.final.char(1, c), expected.final.attr(1, c)),
              "the notice differs from the simulated PC's in column %d" % c, screen, expected.final)
    check(screen.text(row - 1).strip() != "", "no notice above the cursor", screen)
    check(result.status == 2, "status %d under DOS 2, not 2" % result.status, screen)


def scenario_monochrome():
    """A Hercules card: video mode 7, video memory at B000h, status port 3BAh
    (where 3DAh reads FFh): the watch screen is drawn and matches the
    simulated PC's mode-7 screen."""
    modem = ScriptedModem(INIT)
    box = session(serial=modem.serial_setting(), machine="hercules")
    try:
        modem.play([])
        box.start([runner_command(snapshots=(ticks(1.5),), keys=((ticks(2.0), ENTER),), tail="R:6")])
        box.finish()
        result = box.runner_result()
    finally:
        box.cleanup()
        modem.close()
    screen = result.screen_at(ticks(1.5))
    check(screen.mode == 7, "DOSBox's Hercules card is in mode %d, not 7" % screen.mode, screen)
    expected = sim(["--tail", " R:6", "--mode", "7", "--snap", str(ticks(1.5)), "--key-tick", str(ticks(2.0))])
    compare_screens(screen, expected.screen_at(ticks(1.5)), "mode 7 watch screen")
    check(result.status == 1, "status %d after the key, not 1" % result.status, result.final)


def linked_symbol(name):
    """The value of a symbol of the linked RINGSIFT.COM (from its ELF image)."""
    elf = os.path.join(BUILD, "src", "platform", "dos", "linked", "RINGSIFT.COM.elf")
    symbols = subprocess.run(["nm", elf], capture_output=True, text=True, check=True).stdout
    found = re.search(r"^([0-9a-f]+) [a-zA-Z] %s$" % re.escape(name), symbols, re.M)
    check(found, "no %s in %s" % (name, elf))
    return int(found.group(1), 16)


def memory_needed():
    """The bytes of its segment RINGSIFT.COM needs, PSP to stack top."""
    return linked_symbol("__memory_needed")


def scenario_memory():
    """Memory taken away by RUNNER before it starts RINGSIFT.COM (DOSBox
    still sets SP to FFFEh): with less than the program needs it says so
    and ends with status 2; with exactly enough it runs. The child's share
    is read back from its PSP, and the runs are placed at the boundary.
    Keys typed ahead are thrown away at either end."""
    need = memory_needed()
    probe_paragraphs = -(-need // 16) + 64
    probe = run_once([runner_command(tail="H", memory=probe_paragraphs)])
    check(probe.child_memory is not None, "RUNNER saw no end of the child")
    overhead = probe_paragraphs * 16 - probe.child_memory  # the child's environment, its block headers
    enough = -(-(need + overhead) // 16)
    cases = (("29 KB", 29 * 64), ("16 bytes short", enough - 1), ("just enough", enough))
    box = session()
    try:
        box.start([runner_command(out="M%d.BIN" % n, tail="H", memory=paragraphs, type_ahead=TYPED_AHEAD)
                   for n, (_, paragraphs) in enumerate(cases)])
        box.finish()
        results = [box.runner_result("M%d.BIN" % n) for n in range(len(cases))]
    finally:
        box.cleanup()
    for (name, _), result in zip(cases, results):
        screen = result.final
        have = result.child_memory
        check(have is not None, "%s: RUNNER saw no end of the child" % name)
        # The runs share the screen: only the line above the cursor is this run's last.
        said = screen.cursor[1] == 1 and "Not enough memory" in screen.text(screen.cursor[0] - 1)
        if have >= need:
            check(result.status == 0 and not said, "%s: %d bytes for a program that needs %d, yet status %d"
                  % (name, have, need, result.status), screen)
        else:
            check(result.status == 2 and said, "%s: %d bytes for a program that needs %d: status %d, %s"
                  % (name, have, need, result.status, "said so" if said else "no message"), screen)
        check(result.machine["keys_left"] == 0, "%s: %d keys left for the next program"
              % (name, result.machine["keys_left"]))
    short, enough_result = results[1].child_memory, results[2].child_memory
    check(0 < need - short <= 16 and 0 <= enough_result - need < 16,
          "the runs missed the boundary: %d and %d bytes around %d" % (short, enough_result, need))


# Stack that interrupt handlers of the BIOS and of resident programs may take
# on top of the program's own (DOSBox's BIOS takes next to none).
INTERRUPT_RESERVE = 2048


def scenario_stack_depth():
    """How deep the stack goes on the program's paths (memory filled with a
    pattern beforehand): the help, the examination, a fault report, a call
    recognised and the hand-over, a Ctrl-C; it must stay within the stack
    the program asks DOS for, less a reserve for interrupt handlers."""
    stack = linked_symbol("__memory_needed") - linked_symbol("__bss_end")
    cases = (  # name, tail, actions, ring
        ("help", "HELP", (), False),
        ("examination", "E", (), False),
        ("fault", "C:2", (), False),
        ("call", "R:6", (), True),
        ("Ctrl-C in the ring window", "R:6", (("K", 0, CTRL_C, WINDOW_MARK),), True),
    )
    modem = ScriptedModem(INIT, every_run=True)
    box = session(serial=modem.serial_setting(), timeout=120)
    try:
        modem.play([[(1.0, RING)] for _, tail, _, ring in cases if tail.startswith("R:")])
        box.start([runner_command(out="Z%d.BIN" % n, tail=tail, actions=actions, fill_memory=True)
                   for n, (_, tail, actions, _) in enumerate(cases)])
        box.finish()
        results = [box.runner_result("Z%d.BIN" % n) for n in range(len(cases))]
    finally:
        box.cleanup()
        modem.close()
    depths = []
    for (name, _, _, _), result in zip(cases, results):
        check(result.deepest_stack is not None, "%s: RUNNER saw no end of the child" % name)
        used = 0xFFFC - result.deepest_stack  # the start code's stack top in a full segment
        depths.append("%s %d" % (name, used))
        check(0 < used <= stack - INTERRUPT_RESERVE, "%s: the stack went %d bytes deep, of %d (a reserve of %d"
              " kept for interrupts)" % (name, used, stack, INTERRUPT_RESERVE))
    print("stack used, in bytes, of %d: %s" % (stack, ", ".join(depths)))


# The screens a run may be started on: (mode, page, rows) as RUNNER sets
# them; 25 rows stands for the mode's own.
SCREENS_FOUND = (
    ("40_columns", (0x01, 0, 25)),
    ("cga_graphics", (0x04, 0, 25)),
    ("vga_graphics", (0x12, 0, 25)),  # 640 x 480: 30 rows
    ("page_1", (0x03, 1, 25)),
    ("50_rows", (0x03, 0, 50)),
    ("43_rows", (0x03, 0, 43)),
)

WATCH_SNAPSHOT = ticks(1.5)
LATER_KEY = ("K", WATCH_SNAPSHOT + 9, ENTER, WATCH_MARK)  # Enter in the watch, after the snapshot
STOP = ("C", 0, WATCH_MARK)  # INT 23h in the watch: fault 72
FIRST_TONE_BREAK = ("B", 0, "tone")  # INT 1Bh once the answer string is out
TYPED_AHEAD = (0x1E61, 0x3062)  # "a", "b": in the keyboard buffer as the run starts

# Every way a run ends: name, tail, RUNNER's actions, a ring from the modem,
# exit status, the report line (or None), keys typed ahead.
ENDS = (
    ("help", "HELP", (), False, 0, None, TYPED_AHEAD),
    ("examination", "E", (), False, 0, None, TYPED_AHEAD),
    ("fault", "C:2", (), False, 2, r"Error 68  at pgm-ctr: 302 ", TYPED_AHEAD),
    ("stop", "R:6", (STOP,), False, 2, r"Error 72  at pgm-ctr: 903 ", ()),
    ("key", "R:6", (LATER_KEY,), False, 1, None, ()),
    ("stop after the hand-over", "R:6", (LATER_KEY, FIRST_TONE_BREAK), False, 1, None, ()),
    ("call", "R:6", (), True, 0, None, ()),
    ("DOS too old", "", (), False, 2, None, TYPED_AHEAD),
)


def ends_hand_back_the_screen(found):
    """Started on the screen found, every end hands back the video mode, its
    rows and the page shown, and leaves no key typed ahead. The watch runs
    on 80 x 25 text, on the page shown, as on the simulated PC (in 80 x 25
    text it keeps mode and page; elsewhere mode 3, and the rows found come
    back). The fault report is read on the screen given back; the hand-over
    leaves it cleared."""
    mode, page, rows = found
    text = mode in (0x01, 0x03)
    watch_tick = WATCH_SNAPSHOT
    commands = []
    for n, (name, tail, actions, _, _, _, typed) in enumerate(ENDS):
        command = runner_command(out="E%d.BIN" % n, tail=tail, video_mode=found, actions=actions,
                                 type_ahead=typed, snapshots=(watch_tick,))
        commands.append(("ver set 2 11\r\n" if name == "DOS too old" else "") + command)
    modem = ScriptedModem(INIT, every_run=True)
    box = session(serial=modem.serial_setting(), timeout=150)
    try:
        modem.play([[(1.0, RING)] if ring else [] for _, tail, _, ring, _, _, _ in ENDS if tail.startswith("R:")])
        box.start(commands)
        box.finish()
        results = [box.runner_result("E%d.BIN" % n) for n in range(len(ENDS))]
    finally:
        box.cleanup()
        modem.close()
    expected = sim(["--tail", " R:6", "--snap", str(watch_tick), "--key-tick", str(watch_tick + 9)])
    for (name, tail, _, _, status, report, _), result in zip(ENDS, results):
        before = result.video_before
        what = "mode %02Xh, page %d, %d rows: %s" % (mode, page, before["rows"], name)
        screen = result.final
        check(before["mode"] == mode and before["page"] == page and (rows == 25 or before["rows"] == rows),
              "%s: RUNNER did not set the screen up as asked: %s" % (what, before))
        check(result.status == status, "%s: status %d, not %d" % (what, result.status, status), screen)
        check(result.video_after == before, "%s: the screen is not handed back as found:\n"
              " before %s\n after  %s" % (what, before, result.video_after), screen)
        check(result.machine["keys_left"] == 0, "%s: %d keys left for the next program"
              % (what, result.machine["keys_left"]))
        check_machine_restored(result)
        if name == "key":
            watching = result.screen_at(watch_tick)
            check(watching.mode == (mode if (mode, rows) == (3, 25) else 3) and watching.rows == 25
                  and watching.page == (page if (mode, rows) == (3, 25) else 0),
                  "%s: the watch ran in mode %d with %d rows on page %d"
                  % (what, watching.mode, watching.rows, watching.page), watching)
            compare_screens(watching, expected.screen_at(watch_tick), "%s: watch screen" % what)
        if not text:
            continue  # graphics: no characters in video memory to read
        if report is not None:
            line = report_line(screen)
            check(re.fullmatch(report, line), "%s: the text before the cursor is %r, not the report line"
                  % (what, line), screen)
        elif status != 2 and tail.startswith("R:"):
            check(all(screen.char(r, c) == 0x20 for r in range(1, 26) for c in range(1, screen.columns + 1)),
                  "%s: the screen is not cleared at the end" % what, screen)
            check(screen.cursor == (1, 1), "%s: the cursor is at %s at the end" % (what, screen.cursor), screen)
    check(bytes(modem.received) == INIT + (INIT + ANSWER) * 3, "bytes on the line: %r" % bytes(modem.received))


def scenario_retrace_waits():
    """Retrace waits through the DOS backend (VIDTEST.COM): on a working
    status port each follows the retrace; on one whose bit never changes
    (3DAh on DOSBox's Hercules card reads FFh; port 61h bit 0, the speaker
    gate, stays 0) only the first takes long, while the port shows itself
    stuck, and every later one ends at once. None is given up."""
    STUCK_AFTER = 20000  # reads without a change, in video.cpp
    cases = (  # machine, port, stuck
        ("svga_s3", 0x3DA, False),
        ("svga_s3", 0x61, True),
        ("hercules", 0x3DA, True),
    )
    results = {}
    for machine in ("svga_s3", "hercules"):
        box = session(machine=machine)
        try:
            mine = [(n, port) for n, (m, port, _) in enumerate(cases) if m == machine]
            box.start(["VIDTEST.COM R%d.BIN %X 100" % (n, port) for n, port in mine])
            box.finish()
            for n, _ in mine:
                out = box.read_file("R%d.BIN" % n)
                check(out is not None and len(out) == 16, "VIDTEST wrote no answer for case %d:\n%s"
                      % (n, box.log()))
                results[n] = struct.unpack("<4I", out)
        finally:
            box.cleanup()
    for n, (machine, port, stuck) in enumerate(cases):
        done, first, most_later, given_up = results[n]
        name = "%s, port %Xh" % (machine, port)
        check(done == 100 and given_up == 0, "%s: %d waits ended, %d given up" % (name, done, given_up))
        if stuck:
            check(first <= STUCK_AFTER + 2 and most_later <= 2,
                  "%s: the first wait took %d reads, a later one %d" % (name, first, most_later))
        else:
            check(0 < first < STUCK_AFTER and 0 < most_later < STUCK_AFTER,
                  "%s: the waits took %d and up to %d reads; a working port was taken for stuck"
                  % (name, first, most_later))


def flip_byte_in_picture(data):
    """A copy of the program with one byte of the stored screen picture changed."""
    map_file = os.path.join(BUILD, "src", "platform", "dos", "linked", "RINGSIFT.COM.map")
    with open(map_file) as f:
        text = f.read()
    found = re.search(r"\.rodata\._ZN8ringsift6stored14screenRowBytesE\s+0x([0-9a-f]+)", text)
    check(found, "cannot find the screen picture in %s" % map_file)
    offset = int(found.group(1), 16) - 0x100 + 500
    changed = bytearray(data)
    changed[offset] ^= 0x01
    return bytes(changed)


def scenario_examine():
    box = session()
    try:
        with open(os.path.join(BUILD, "RINGSIFT.COM"), "rb") as f:
            box.put_file("RINGBAD.COM", flip_byte_in_picture(f.read()))
        box.start([runner_command(out="GOOD.BIN", tail="E"),
                   runner_command(out="BAD.BIN", tail="EXAMINE", program="RINGBAD.COM")])
        box.finish()
        good = box.runner_result("GOOD.BIN")
        bad = box.runner_result("BAD.BIN")
    finally:
        box.cleanup()
    for result, word, status in ((good, "passed", 0), (bad, "failed", 2)):
        screen = result.final
        line = screen.text(screen.cursor[0] - 1) if screen.cursor[1] == 1 else screen.text(screen.cursor[0])
        check(re.search(r"\b%s\b" % word, line), "the examination line %r does not say %r" % (line.strip(), word),
              screen)
        check(result.status == status, "examination %s: status %d, not %d" % (word, result.status, status), screen)


def scenario_com2_missing():
    result = run_once([runner_command(tail="C:2")])
    screen = result.final
    row, column = screen.cursor
    # The report overwrites the picture from column 1; the cursor stays
    # just behind its last blank.
    line = screen.text(row, 1, column - 1)
    found = re.fullmatch(r"Error 68  at pgm-ctr: \d+ ", line)
    check(found, "the text before the cursor is %r, not the report line for fault 68" % line, screen)
    check(all(screen.attr(row, c) == 0x07 for c in range(1, column)), "the report is not in attribute 07h", screen)
    check(result.status == 2, "status %d after fault 68, not 2" % result.status, screen)
    expected = sim(["--tail", " C:2", "--no-com2"])
    check(expected.status == 2, "the simulated PC gave status %d" % expected.status)
    compare_screens(screen, expected.final, "screen after fault 68")


def run_with_modem(script, tail, snapshots=(), keys=(), marks=(), timeout=90, **runner_options):
    modem = ScriptedModem(INIT)
    box = session(serial=modem.serial_setting(), timeout=timeout)
    try:
        modem.play(script)
        box.start([runner_command(snapshots=snapshots, keys=keys, marks=marks, tail=tail, **runner_options)])
        box.finish()
        result = box.runner_result()
    finally:
        box.cleanup()
        modem.close()
    return result, modem


def scenario_single_ring():
    """One ring, then silence: the answer string R + 0.5 s later, status 0.
    A key typed in the ring window has no effect and does not reach the
    next program."""
    result, modem = run_with_modem([(1.0, RING)], "R:6", keys=((0, 0x2D78, WINDOW_MARK),))
    check(bytes(modem.received) == INIT + ANSWER,
          "bytes on the line: %r, not the init and answer strings" % bytes(modem.received), result.final)
    check(result.status == 0, "status %d after a single ring, not 0" % result.status, result.final)
    check_machine_restored(result)
    check(result.actions[0][1] is not None, "the key was never typed in the ring window")
    check(result.machine["keys_left"] == 0, "the key typed in the ring window is left for the next program")
    check_two_tones(result)
    ring_at = modem.sent[0][0]
    took = modem.time_of(ANSWER) - ring_at
    # R + 0.5 s of settling; waits run in whole ticks, and the window ends
    # only when it is strictly over.
    check(6.45 <= took <= 7.0, "the answer came %.2f s after the ring, not about 6.5 s" % took)
    check_cleared(result.final)


def heard_after_closed_port(com2):
    """Bytes that reach the port while no program holds it leave the UART
    with a source pending; the next run must hear the modem all the same. A
    reply, rings and a flood reach the closed port before a run, and, run
    after run in one batch file, the peer goes on talking between them
    (its reply to the answer string, rings of the call going on). Each run
    must recognise the ring that follows its init string: the answer string
    R + 0.5 s after it."""
    cases = (  # name, bytes sent while the port is closed, before the run
        ("a reply", b"\r\nOK\r\n"),
        ("rings", RING * 3),
        ("a flood", bytes(range(32, 127)) * 8),
        ("the peer's reply to the answer string and a ring", b"\r\nOK\r\n" + RING),
    )
    tail = "C:2 R:6" if com2 else "R:6"
    modem = ScriptedModem(INIT, every_run=True)
    serial = {"serial2": modem.serial_setting(), "serial": "disabled"} if com2 else {"serial": modem.serial_setting()}
    box = DosBox(BUILD, timeout=150, **serial)
    try:
        modem.play([(1.0, RING)], between=[before for _, before in cases])
        # RUNNER waits 2.5 s before it starts ringsift, so that those bytes
        # come while nobody holds the port; a deaf run ends with the key.
        box.start([runner_command(out="H%d.BIN" % n, tail=tail, com2=com2, delay=ticks(2.5),
                                  keys=((ticks(14.0), ENTER),))
                   for n in range(len(cases))])
        box.finish()
        results = [box.runner_result("H%d.BIN" % n) for n in range(len(cases))]
    finally:
        box.cleanup()
        modem.close()
    port = "COM2" if com2 else "COM1"
    for n, ((name, _), result) in enumerate(zip(cases, results)):
        what = "%s, %s before the run" % (port, name)
        check(result.status == 0, "%s: status %d, not 0: the ring was not heard" % (what, result.status),
              result.final)
        init_at = modem.init_times[n]
        ring_at = min(at for at, text in modem.sent if text == RING and at > init_at)
        took = modem.time_of(ANSWER, n) - ring_at
        check(6.45 <= took <= 7.0, "%s: the answer came %.2f s after the ring, not about 6.5 s" % (what, took))
        check_machine_restored(result)
    check(bytes(modem.received) == (INIT + ANSWER) * len(cases), "bytes on the line: %r" % bytes(modem.received))


def scenario_heard_after_closed_port():
    heard_after_closed_port(com2=False)


def scenario_heard_after_closed_port_com2():
    heard_after_closed_port(com2=True)


def check_two_tones(result):
    """Two tones of 500 Hz for one tick, 0.2 s apart, as the timer tick sees
    the speaker: on for one tick each, the second starting 4 to 6 ticks
    after the first."""
    changes = result.speaker
    check([on for _, on in changes] == [1, 0, 1, 0], "speaker changes seen at the ticks: %s" % changes)
    (first_on, _), (first_off, _), (second_on, _), (second_off, _) = changes
    check(first_off - first_on == 1 and second_off - second_on == 1,
          "the tones did not last one tick each: %s" % changes)
    check(4 <= second_on - first_on <= 6, "the tones are not 0.2 s apart: %s" % changes)
    # 500 Hz is the divisor 2386; channel 2 counts down from it in steps of 2.
    check(2370 <= result.tone_counter <= 2386,
          "PIT channel 2 counted from %d, not from the 500 Hz divisor 2386" % result.tone_counter)


def scenario_key():
    """An extended key (F1) ends the watch; it is read as one key, so nothing
    of it is left in the BIOS keyboard buffer for DOS."""
    result, modem = run_with_modem([], "R:6", keys=((ticks(2.0), F1),))
    check(result.status == 1, "status %d after a key, not 1" % result.status, result.final)
    check_machine_restored(result)
    check(result.machine["keys_left"] == 0, "%d keys left in the BIOS buffer" % result.machine["keys_left"])
    check_two_tones(result)
    check(bytes(modem.received) == INIT + ANSWER,
          "bytes on the line: %r, not the init and answer strings" % bytes(modem.received))
    check_cleared(result.final)


CTRL_C = 0x2E03  # as the BIOS gives a typed Ctrl-C: character 03h, scan code 2Eh
CTRL_BREAK_WORD = 0x0000  # what the BIOS puts into its buffer for Ctrl-Break


def report_line(screen):
    """The text before the cursor on its row: where a fault report ends."""
    row, column = screen.cursor
    return screen.text(row, 1, column - 1)


def scenario_break():
    """Ctrl-Break and Ctrl-C in each phase of the watch: fault 72, status 2,
    no answer string, the machine put back and no key left for the next
    program. The interrupts as the BIOS and DOS raise them, and the keys
    as the BIOS stores them (the ring window and the hold-off read no keys,
    so these must be seen in the buffer)."""
    cases = (  # name, action
        ("INT 1Bh in the watch", ("B", 0, WATCH_MARK)),
        ("INT 23h in the watch", ("C", 0, WATCH_MARK)),
        ("Ctrl-C key in the watch", ("K", 0, CTRL_C, WATCH_MARK)),
        ("Ctrl-C key in the ring window", ("K", 0, CTRL_C, WINDOW_MARK)),
        ("Ctrl-C key in the hold-off", ("K", 0, CTRL_C, HOLD_OFF_MARK)),
        ("Ctrl-Break word in the hold-off", ("K", 0, CTRL_BREAK_WORD, HOLD_OFF_MARK)),
    )
    results, modem = runner_runs("B", [
        functools.partial(runner_command, tail="R:6 W:10", actions=(action,))
        for _, action in cases], [(1.0, RING), (3.0, RING)], timeout=120)
    for (name, _), result in zip(cases, results):
        screen = result.final
        line = report_line(screen)
        check(re.fullmatch(r"Error 72  at pgm-ctr: 903 ", line),
              "%s: the text before the cursor is %r, not the report line for fault 72" % (name, line), screen)
        check(result.status == 2, "%s: status %d, not 2" % (name, result.status), screen)
        (_, done, _), = result.actions
        check(done is not None and result.end_tick - done <= 3,
              "%s: done at tick %s, the run ended at tick %d" % (name, done, result.end_tick), screen)
        check(result.machine["keys_left"] == 0, "%s: %d keys left for the next program"
              % (name, result.machine["keys_left"]))
        check_machine_restored(result)
    check(bytes(modem.received) == INIT * len(cases), "bytes on the line: %r" % bytes(modem.received))


def scenario_critical_error():
    """A critical error (INT 24h, as DOS raises it inside a failing call) in
    the watch and in the hold-off: the handler answers Fail, and the run
    ends through the fault report (57 at 904) with status 2 and the
    machine put back."""
    cases = (("in the watch", WATCH_MARK), ("in the hold-off", HOLD_OFF_MARK))
    results, modem = runner_runs("I", [
        functools.partial(runner_command, tail="R:6 W:10", actions=(("I", 0, mark),))
        for _, mark in cases], [(1.0, RING), (3.0, RING)])
    for (name, _), result in zip(cases, results):
        screen = result.final
        (_, done, answer), = result.actions
        check(done is not None, "%s: RUNNER never raised INT 24h" % name)
        check(answer == 3, "%s: the critical-error handler answered %d, not 3 (Fail)" % (name, answer))
        line = report_line(screen)
        check(re.fullmatch(r"Error 57  at pgm-ctr: 904 ", line),
              "%s: the text before the cursor is %r, not the report line for a critical error" % (name, line),
              screen)
        check(result.status == 2, "%s: status %d, not 2" % (name, result.status), screen)
        check(result.end_tick - done <= 3, "%s: raised at tick %d, the run ended at tick %d"
              % (name, done, result.end_tick), screen)
        check_machine_restored(result)
    check(bytes(modem.received) == INIT * len(cases), "bytes on the line: %r" % bytes(modem.received))


def scenario_stop_after_hand_over():
    """Ctrl-Break or Ctrl-C once the answer string has gone out (during the
    first tone): the run ends as the hand-over would, with the outcome's
    status, and without the second tone."""
    cases = (  # name, tail, keys, stop action, status
        ("Ctrl-Break after a recognised call", "R:6", (), ("B", 0, "tone"), 0),
        ("Ctrl-C key after a key", "R:6", ((0, F1, WATCH_MARK),), ("K", 0, CTRL_C, "tone"), 1),
    )
    for name, tail, keys, action, status in cases:
        result, modem = run_with_modem([(1.0, RING)] if status == 0 else [], tail, keys=keys,
                                       actions=(action,))
        screen = result.final
        check(result.status == status, "%s: status %d, not %d" % (name, result.status, status), screen)
        check(bytes(modem.received) == INIT + ANSWER, "%s: bytes on the line: %r" % (name, bytes(modem.received)))
        stop = result.actions[-1]
        check(stop[1] is not None, "%s: the stop was never raised" % name)
        check([on for _, on in result.speaker] == [1, 0],
              "%s: speaker changes %s; the stop should have ended the run after the first tone"
              % (name, result.speaker))
        check_cleared(screen)
        check(result.machine["keys_left"] == 0, "%s: keys left for the next program" % name)
        check_machine_restored(result)


def scenario_extended_keys():
    """Keys of the 101-key keyboard that the plain BIOS functions drop stop
    the watch: each as one key, none left behind. Where the BIOS does not
    say it has the enhanced functions (40:96h bit 4 clear), the plain ones
    are used, and F11 goes unseen until Enter."""
    keys = (("F11", 0x8500), ("F12", 0x8600), ("Ctrl-Up", 0x8D00), ("Alt-Up", 0x9800),
            ("Ctrl-Tab", 0x9400), ("Alt-Backspace", 0x0E00), ("Alt-Enter", 0x1C00))
    runs = [runner_command(out="X%d.BIN" % n, tail="R:6", keys=((0, code, WATCH_MARK),))
            for n, (_, code) in enumerate(keys)]
    runs.append(runner_command(out="PLAIN.BIN", tail="R:6", no_enhanced_keyboard=True,
                               keys=((0, 0x8500, WATCH_MARK), (ticks(1.5), ENTER, WATCH_MARK))))
    modem = ScriptedModem(INIT)
    box = session(serial=modem.serial_setting())
    try:
        modem.play([])
        box.start(runs)
        box.finish()
        results = [box.runner_result("X%d.BIN" % n) for n in range(len(keys))]
        plain = box.runner_result("PLAIN.BIN")
    finally:
        box.cleanup()
        modem.close()
    for (name, _), result in zip(keys, results):
        check(result.status == 1, "%s: status %d, not 1" % (name, result.status), result.final)
        (_, pressed, _), = result.actions
        check(pressed is not None and result.end_tick - pressed <= 12,
              "%s: pressed at tick %s, the run ended at tick %d" % (name, pressed, result.end_tick))
        check(result.machine["keys_left"] == 0, "%s: %d keys left" % (name, result.machine["keys_left"]))
    (_, f11, _), (_, enter, _) = plain.actions
    check(plain.status == 1 and enter is not None and plain.end_tick >= enter,
          "plain BIOS functions: status %d, Enter at tick %s, the end at tick %d: F11 should go unseen"
          % (plain.status, enter, plain.end_tick))


def scenario_typed_keys():
    """Keys typed on DOSBox's own keyboard (under Xvfb, with xdotool), not
    put into the BIOS buffer: F11, F12 and Alt-Up stop the watch; Ctrl-C
    in the ring window and in the hold-off stops the run (fault 72); a key
    typed in the ring window of a recognised call does not reach the next
    program. (A typed Ctrl-Break reaches no program in DOSBox 0.74: the
    break scenario raises INT 1Bh instead.)"""
    runs = (  # name, modem script, (seconds after the init string, key), status, answered
        ("F11 in the watch", [], (0.5, "F11"), 1, True),
        ("F12 in the watch", [], (0.5, "F12"), 1, True),
        ("Alt-Up in the watch", [], (0.5, "alt+Up"), 1, True),
        ("Ctrl-C in the ring window", [(1.0, RING)], (3.0, "ctrl+c"), 2, False),
        ("Ctrl-C in the hold-off", [(1.0, RING), (3.0, RING)], (6.0, "ctrl+c"), 2, False),
        ("a key in the ring window", [(1.0, RING)], (3.0, "x"), 0, True),
    )
    modem = ScriptedModem(INIT, every_run=True)
    box = DosBox(BUILD, serial=modem.serial_setting(), timeout=120, keyboard=True)
    try:
        modem.play([script for _, script, _, _, _ in runs])
        box.start([runner_command(out="T%d.BIN" % n, tail="R:6 W:10") for n in range(len(runs))])
        for n, (_, _, (after, key), _, _) in enumerate(runs):
            try:
                init_at = modem.wait_for_init(n, 30)
            except AssertionError as e:
                raise Failure("%s\nDOSBox log:\n%s" % (e, box.log()))
            time.sleep(max(0.0, init_at + after - time.monotonic()))
            box.type(key)
        box.finish()
        results = [box.runner_result("T%d.BIN" % n) for n in range(len(runs))]
    finally:
        box.cleanup()
        modem.close()
    for (name, _, _, status, _), result in zip(runs, results):
        screen = result.final
        check(result.status == status, "%s: status %d, not %d" % (name, result.status, status), screen)
        if status == 2:
            line = report_line(screen)
            check(re.fullmatch(r"Error 72  at pgm-ctr: 903 ", line),
                  "%s: the text before the cursor is %r, not the report line for fault 72" % (name, line), screen)
        check(result.machine["keys_left"] == 0, "%s: %d keys left for the next program"
              % (name, result.machine["keys_left"]))
        check_machine_restored(result)
    expected = b"".join(INIT + (ANSWER if answered else b"") for _, _, _, _, answered in runs)
    check(bytes(modem.received) == expected, "bytes on the line: %r" % bytes(modem.received))


def scenario_line_settings():
    """B:300 D:7 P:2 reach the UART (divisor 384, 7 data bits, even parity,
    one stop bit) and the status screen (as on the simulated PC)."""
    tail = "B:300 D:7 P:2"
    result, modem = run_with_modem([], tail, snapshots=(ticks(1.0),), keys=((ticks(1.5), ENTER),),
                                   uart_tick=ticks(1.0))
    during = result.uart_during
    check(during is not None, "RUNNER did not read COM1 during the run")
    check(during["divisor"] == 384, "COM1 rate divisor %d, not 384 (300 bit/s)" % during["divisor"])
    check(during["lcr"] == 0x1A, "COM1 line control %02Xh, not 1Ah (7 bits, even, 1 stop)" % during["lcr"])
    check(during["mcr"] & 0x0B == 0x0B and during["ier"] & 0x01 and during["fifo"] == 0xC0,
          "COM1 during the run: %s; not DTR, RTS, OUT2, the receive interrupt and the FIFO" % during)
    check_machine_restored(result)
    check(bytes(modem.received) == INIT + ANSWER, "bytes on the line: %r" % bytes(modem.received))
    expected = sim(["--tail", " " + tail, "--snap", str(ticks(1.0)), "--key-tick", str(ticks(1.5))])
    compare_screens(result.screen_at(ticks(1.0)), expected.screen_at(ticks(1.0)), "status screen with " + tail)
    check(result.status == 1, "status %d after the key, not 1" % result.status, result.final)


def scenario_uart_handed_back():
    """COM1 found in states unlike the run's: its line settings, FIFO state,
    OUT2 and interrupt enable come back as found, DTR and RTS down."""
    found_states = (  # (lcr, divisor, ier, mcr, fcr)
        (0x07, 0x000C, 0x00, 0x08, 0x00),  # 9600 8N2, OUT2, FIFO off
        (0x1A, 0x0060, 0x08, 0x0B, 0xC1),  # 1200 7E1, modem-status interrupt, DTR RTS OUT2, FIFO on
    )
    modem = ScriptedModem(INIT)
    box = session(serial=modem.serial_setting())
    try:
        modem.play([])
        box.start([runner_command(out="U%d.BIN" % n, tail="R:6", uart=state, uart_tick=ticks(1.0),
                                  keys=((ticks(1.5), ENTER, WATCH_MARK),))
                   for n, state in enumerate(found_states)])
        box.finish()
        results = [box.runner_result("U%d.BIN" % n) for n in range(len(found_states))]
    finally:
        box.cleanup()
        modem.close()
    for state, result in zip(found_states, results):
        lcr, divisor, ier, mcr, fcr = state
        before = result.uart_before
        check(before == {"ier": ier, "lcr": lcr, "divisor": divisor, "mcr": mcr, "fifo": fcr & 0xC0},
              "RUNNER did not set COM1 up as asked: %s for %s" % (before, state))
        during = result.uart_during
        check(during is not None and during["divisor"] == 48 and during["lcr"] == 0x03,
              "the run did not use its own line settings: %s" % during)
        check(result.status == 1, "status %d after the key, not 1" % result.status, result.final)
        check_machine_restored(result)


def scenario_rings_every_3s():
    rings = [(t, RING) for t in (1.0, 4.0, 7.0, 10.0, 13.0)]
    result, modem = run_with_modem(rings, "R:6 W:10", snapshots=(ticks(7.5), ticks(16.0)),
                                   keys=((ticks(17.0), ENTER),))
    holding, again = result.screen_at(ticks(7.5)), result.screen_at(ticks(16.0))
    check(phase_marks(holding) == ["hold-off"], "7.5 s: marks %s, not the hold-off" % phase_marks(holding), holding)
    check(re.match(r" ?\d\.\d\d", countdown(holding, 23, 48)), "no hold-off countdown at 7.5 s", holding)
    check(phase_marks(again) == ["watch"],
          "16 s: marks %s; the rings of the hold-off must be thrown away and the watch begin again"
          % phase_marks(again), again)
    check(countdown(again, 23, 48) == "##.##" and countdown(again, 22, 47) == "##.##",
          "16 s: the countdown fields are not reset", again)
    check(result.status == 1, "status %d after the key, not 1" % result.status, result.final)
    check(bytes(modem.received) == INIT + ANSWER, "bytes on the line: %r" % bytes(modem.received))


def scenario_rings_every_6s():
    rings = [(t, RING) for t in (1.0, 7.0, 13.0, 19.0, 25.0)]
    moments = (10.0, 22.0, 28.0)
    result, modem = run_with_modem(rings, "R:10 W:10", snapshots=tuple(ticks(t) for t in moments),
                                   keys=((ticks(37.0), ENTER),), timeout=120)
    expected = (["hold-off"], ["window"], ["hold-off"])
    for moment, phase in zip(moments, expected):
        screen = result.screen_at(ticks(moment))
        check(phase_marks(screen) == phase, "%.0f s: marks %s, not %s" % (moment, phase_marks(screen), phase), screen)
    window = result.screen_at(ticks(22.0))
    left = float(countdown(window, 22, 47))
    check(6.5 <= left <= 8.0, "22 s: the new ring window shows %.2f s left, not about 7.4" % left, window)
    check(result.status == 1, "status %d after the key, not 1" % result.status, result.final)
    check(bytes(modem.received) == INIT + ANSWER, "bytes on the line: %r" % bytes(modem.received))


def scenario_overflow():
    """More text during a hold-off than the receive buffer holds: the buffer
    keeps what fits, the watch throws it away and goes on; the next call is
    recognised."""
    script = [(1.0, RING), (3.0, RING), (4.0, b"x" * 2600), (17.0, RING)]
    result, modem = run_with_modem(script, "B:4800 R:6 W:12", snapshots=(ticks(12.0),), timeout=90)
    holding = result.screen_at(ticks(12.0))
    check(phase_marks(holding) == ["hold-off"], "12 s: marks %s, not the hold-off" % phase_marks(holding), holding)
    check(result.status == 0, "status %d, not 0 (a call recognised after the overflow)" % result.status,
          result.final)
    check(bytes(modem.received) == INIT + ANSWER, "bytes on the line: %r" % bytes(modem.received))


class LinePeer:
    """The far end of COM1 for CONFORM.COM (tests/dos/conform.cpp): it sends
    what the checks ask for on the line, "SEND FROM COUNT" the pattern of
    tests/conformance/promises.h from place FROM on, "SOON" its first byte a
    quarter of a second later."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.commands = []
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def serial_setting(self):
        return "nullmodem server:127.0.0.1 port:%d transparent:1" % self.port

    @staticmethod
    def pattern(start, count):
        return bytes(ord("a") + (start + i) % 26 for i in range(count))

    def start(self):
        self.thread.start()

    def _serve(self):
        self.listener.settimeout(60)
        try:
            connection, _ = self.listener.accept()
        except OSError:
            return
        received = b""
        with connection:
            while True:
                try:
                    data = connection.recv(4096)
                except OSError:
                    return
                if not data:
                    return
                received += data
                while b"\r" in received:
                    line, received = received.split(b"\r", 1)
                    words = line.decode("ascii", "replace").split()
                    self.commands.append(words)
                    if words[:1] == ["SEND"] and len(words) == 3:
                        connection.sendall(self.pattern(int(words[1]), int(words[2])))
                    elif words == ["SOON"]:
                        time.sleep(0.25)
                        connection.sendall(self.pattern(0, 1))

    def close(self):
        self.listener.close()


def scenario_conformance():
    """The backends' promises (tests/conformance/promises.h) on the DOS
    backend: CONFORM.COM runs the same checks as the simulated PC and the
    Linux backend pass, against a peer on COM1; a second run asks for a stop
    by INT 23h and must end with fault 72 at 903. Slow because of the line:
    a receive buffer filled past its end takes 11 s at 2400 bit/s."""
    peer = LinePeer()
    box = session(serial=peer.serial_setting(), timeout=150)
    try:
        peer.start()
        with open(os.path.join(BUILD, "tests", "dos", "CONFORM.COM"), "rb") as f:
            box.put_file("CONFORM.COM", f.read())
        box.start(["CONFORM.COM OUT.TXT",
                   runner_command(out="STOP.BIN", program="CONFORM.COM", tail="STOP")])
        box.finish()
        report = box.read_file("OUT.TXT")
        stop = box.runner_result("STOP.BIN")
    finally:
        box.cleanup()
        peer.close()
    check(report is not None, "CONFORM.COM wrote no OUT.TXT; the peer saw %r" % peer.commands)
    lines = report.decode("ascii", "replace").splitlines()
    check(len(lines) == 7, "CONFORM.COM reported %d checks, not 7: %r" % (len(lines), lines))
    for line in lines:
        check(line.startswith("kept "), "a promise broken on DOS: %s" % line)
    line = report_line(stop.final)
    check(re.fullmatch(r"Error 72  at pgm-ctr: 903 ", line),
          "the stop: the text before the cursor is %r, not the report line for fault 72" % line,
          stop.final)
    check(stop.status == 2, "the stop: status %d, not 2" % stop.status, stop.final)
    check_machine_restored(stop)


def scenario_screen_matches_sim():
    snapshots = (ticks(0.7), ticks(2.5), ticks(8.0), ticks(15.0))
    result, modem = run_with_modem([(1.0, RING), (3.0, RING)], "R:6 W:10", snapshots=snapshots,
                                   keys=((ticks(15.5), ENTER),), marks=(WINDOW_MARK, HOLD_OFF_MARK))
    check(result.status == 1, "status %d, not 1" % result.status, result.final)
    window_tick, hold_tick = result.marks[WINDOW_MARK], result.marks[HOLD_OFF_MARK]
    check(window_tick is not None and hold_tick is not None, "the ring window or hold-off never showed")
    # Each ring reaches the simulated PC so that its phase starts in the
    # same tick as in DOSBox: half a tick into the tick before the mark was
    # seen, less the settle delay.
    tick = 1 / TICKS_PER_SECOND
    ring_times = [(mark - 0.5) * tick - 0.5 for mark in (window_tick, hold_tick)]
    args = ["--tail", " R:6 W:10", "--key-tick", str(ticks(15.5))]
    for t in ring_times:
        args += ["--ring-at", "%.6f" % t]
    for s in snapshots:
        args += ["--snap", str(s)]
    expected = sim(args)
    check(expected.status == 1, "the simulated PC gave status %d" % expected.status)
    names = ("watching", "ring window", "hold-off", "watching again")
    for name, s in zip(names, snapshots):
        compare_screens(result.screen_at(s), expected.screen_at(s), "%s (tick %d)" % (name, s))
    compare_screens(result.final, expected.final, "screen at the end")


def scenario_hayes_holds_off():
    """DOSBox's own modem: a TCP call rings on every 3 s."""
    port = free_port()
    box = session(serial="modem listenport:%d" % port, timeout=90)
    caller = None
    try:
        box.start([runner_command(snapshots=(ticks(9.0),),
                                  keys=((ticks(10.0), ENTER, WATCH_MARK),), tail="R:6 W:12")])
        box.wait_for_log("Command sent to modem: ->ATS0=0 X3 V1<-", 20)
        time.sleep(1.0)
        caller = socket.create_connection(("127.0.0.1", port), timeout=5)
        box.finish()
        result = box.runner_result()
    finally:
        if caller:
            caller.close()
        box.cleanup()
    holding = result.screen_at(ticks(9.0))
    check(phase_marks(holding) == ["hold-off"], "9 s: marks %s, not the hold-off" % phase_marks(holding), holding)
    check(result.status == 1, "status %d after the key, not 1" % result.status, result.final)
    log = result.log
    init_at = log.find("->ATS0=0 X3 V1<-")
    answer_at = log.find("->ATS0=1<-")
    check(init_at >= 0 and answer_at > init_at, "the modem did not get the init and then the answer string:\n" + log)
    check(log.count("Modem response: RING", init_at, answer_at) >= 3,
          "the modem reported fewer than three rings before the answer string:\n" + log)


def scenario_hayes_host_answers():
    """After ringsift, a host program holds DTR up: the modem answers by itself."""
    port = free_port()
    box = session(serial="modem listenport:%d" % port, timeout=90)
    caller = None
    try:
        box.start([runner_command(keys=((ticks(2.0), ENTER),), tail="R:6"), "DTRHOLD.COM MODEM.TXT 400"])
        box.wait_for_log("Command sent to modem: ->ATS0=1<-", 30)
        # ringsift sounds its tones, ends and drops DTR; then DTRHOLD raises
        # it. A call while DTR is still low is refused at once (the modem
        # closes the connection): call again.
        for attempt in range(8):
            time.sleep(1.0)
            caller = socket.create_connection(("127.0.0.1", port), timeout=5)
            caller.settimeout(0.5)
            try:
                refused = caller.recv(1) == b""
            except socket.timeout:
                refused = False
            except OSError:
                refused = True
            if not refused:
                break
            caller.close()
            caller = None
        check(caller is not None, "every call was refused: DTR never came up again")
        box.wait_for_log("Modem response: CONNECT", 20)
        box.finish()
        result = box.runner_result()
        heard = box.read_file("MODEM.TXT") or b""
    finally:
        if caller:
            caller.close()
        box.cleanup()
    check(result.status == 1, "status %d after the key, not 1" % result.status, result.final)
    check(b"CONNECT" in heard, "the host program did not see the modem answer: %r" % heard)
    check(heard.find(b"RING") < heard.find(b"CONNECT"), "CONNECT came without a ring first: %r" % heard)


SCENARIOS = {name[len("scenario_"):]: f for name, f in globals().items() if name.startswith("scenario_")}
SCENARIOS.update({"ends_in_" + name: functools.partial(ends_hand_back_the_screen, found)
                  for name, found in SCREENS_FOUND})


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    BUILD = args.build_dir
    if subprocess.run(["sh", "-c", "command -v dosbox"], capture_output=True).returncode != 0:
        print("dosbox is not installed (tools/test-all.sh installs it)")
        return 1
    started = time.monotonic()
    try:
        SCENARIOS[args.scenario]()
    except AssertionError as e:
        print("FAILED %s: %s" % (args.scenario, e))
        return 1
    print("passed %s in %.1f s" % (args.scenario, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
