"""The build refuses an include against the layers (cmake/layers.cmake).

Each case plants a file with one wrong include in a scratch folder laid out
as src/ is, and compiles just that file the way the build compiles that
unit: a source with the command of one of the unit's sources, a header with
the command that checks the unit's headers (both from compile_commands.json),
and, when the build makes RINGSIFT.COM, a source also with the DOS flags and
the unit's include list. Each must fail for the planted include, and the
same file with an include the unit may make instead must compile, so that
a failure is the rule's and not the harness's.

    python3 tests/include_rules.py <source dir> <build dir> [--dos=<compiler>]
"""

import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = BUILD_DIR = ""
DOS_COMPILER = ""  # the DOS build's compiler, when the build makes RINGSIFT.COM

# (unit, where the plant goes under src/, the wrong include, one it may make)
PLANTS = [
    ("line", "line/planted.cpp", '"control/options.h"', '"screen/picture.h"'),
    ("screen", "screen/planted.cpp", "<line/tick_clock.h>", "<exit/exit_status.h>"),
    ("control", "control/planted.cpp", '"platform/sim/state.h"', '"platform/serial.h"'),
    ("line", "line/planted.cpp", '"base/run_state.h"', '"base/settings.h"'),
    ("base", "base/planted.h", '"platform/serial.h"', '"base/text.h"'),
    ("base", "base/detail/planted.h", '"exit/exit_status.h"', '"base/text.h"'),
    ("exit", "exit/detail/planted.h", "<screen/picture.h>", "<base/text.h>"),
    ("line", "line/detail/planted.h", "<platform/posix/system/signals.h>", "<platform/clock.h>"),
    ("posix_system", "platform/posix/system/planted.cpp",
     '"platform/posix/terminal/painter.h"', '"platform/posix/system/clock.h"'),
    ("posix_line", "platform/posix/line/detail/planted.h",
     "<platform/posix/process/front_end.h>", "<platform/posix/line/serial.h>"),
    ("posix_process", "platform/posix/process/planted.cpp",
     '"platform/sim/machine.h"', '"platform/posix/line/serial.h"'),
    ("sim", "platform/sim/planted.cpp", "<platform/posix/text/cp437.h>", "<platform/sim/machine.h>"),
    ("dos", "platform/dos/planted.cpp", '"platform/common/cell_screen.h"', '"platform/serial.h"'),
]

MISSING = ("No such file or directory", "file not found")


def load_commands():
    """The build's compile commands, as (file, compiler, flags without the
    compiler, "-o X" and "-c FILE", output)."""
    with open(os.path.join(BUILD_DIR, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    commands = []
    for entry in entries:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        flags, output, skip = [], "", None
        for argument in arguments[1:]:
            if skip == "-o":
                output = argument
            if skip:
                skip = None
            elif argument in ("-o", "-c"):
                skip = argument
            else:
                flags.append(argument)
        commands.append((entry["file"], arguments[0], flags, output))
    return commands


def unit_paths(unit):
    """The paths of a unit, as the build's record of its tree lists them."""
    with open(os.path.join(BUILD_DIR, "include", unit + ".links"), encoding="utf-8") as f:
        paths = [os.path.join(SOURCE_DIR, "src", line.strip()) for line in f if line.strip()]
    return tuple(p + os.sep if os.path.isdir(p) else p for p in paths)


def host_command(commands, unit, header):
    """The command for a source of `unit`, or for the check of its headers."""
    if header:
        prefixes = (os.path.join(BUILD_DIR, "header_check", unit) + os.sep,)
    else:
        prefixes = unit_paths(unit)
    for command in commands:
        if command[0].startswith(prefixes) and "/textprep.dir/" not in command[3]:
            return command
    return None


def include_folders(flags):
    return [flag[2:] for flag in flags if flag.startswith("-I")]


def dos_flags():
    path = os.path.join(SOURCE_DIR, "src", "platform", "dos", "compile_flags.txt")
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


class Scratch:
    """A folder laid out as src/, holding one planted file (and, for a
    header, the source that includes it)."""

    def __init__(self, where, include):
        self.dir = tempfile.TemporaryDirectory(prefix="include_rules_")
        self.root = os.path.join(self.dir.name, "src")
        self.plant = os.path.join(self.root, where)
        os.makedirs(os.path.dirname(self.plant))
        with open(self.plant, "w", encoding="utf-8") as f:
            if where.endswith(".h"):
                f.write("#pragma once\n")
            f.write(f"#include {include}\n")
        self.source = self.plant
        if where.endswith(".h"):
            self.source = os.path.join(self.dir.name, "check.cpp")
            with open(self.source, "w", encoding="utf-8") as f:
                f.write(f'#include "{where}"\n')

    def close(self):
        self.dir.cleanup()


def compile_planted(leg, where, include):
    """Compiles a scratch src/ holding `where` with one include, as `leg`
    (name, compiler, flags) compiles that unit."""
    _, compiler, flags = leg
    scratch = Scratch(where, include)
    try:
        # The scratch tree first, so that a planted header is found where
        # the unit's own folder would be; nothing else of src/ is in it.
        command = [compiler, f"-I{scratch.root}", *flags, "-fsyntax-only", scratch.source]
        return subprocess.run(command, capture_output=True, text=True, check=False)
    finally:
        scratch.close()


class WrongIncludes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.commands = load_commands()

    def legs(self, unit, where):
        """(name, compiler, flags) for each way the build compiles `where`;
        none for a unit this build leaves out (the Linux rooms without the
        Linux program, the DOS backend without RINGSIFT.COM)."""
        header = where.endswith(".h")
        legs = []
        if not os.path.exists(os.path.join(BUILD_DIR, "include", unit + ".links")):
            return legs
        if unit != "dos":
            command = host_command(self.commands, unit, header)
            self.assertIsNotNone(command, f"no compile command for {unit}")
            legs.append(("host", command[1], command[2]))
        if DOS_COMPILER and not header and unit in ("line", "screen", "control", "exit", "dos"):
            includes = os.path.join(BUILD_DIR, "include", unit + ".includes")
            legs.append(("dos", DOS_COMPILER, [*dos_flags(), f"@{includes}"]))
        return legs

    def test_each_wrong_include_is_a_compile_error(self):
        cases = [(unit, where, wrong, allowed, leg)
                 for unit, where, wrong, allowed in PLANTS for leg in self.legs(unit, where)]
        # Two small compiles a case, side by side (the build's -j6 at most).
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(lambda case: (compile_planted(case[4], case[1], case[2]),
                                                  compile_planted(case[4], case[1], case[3])), cases))
        planted = {(case[0], case[1], case[2]) for case in cases}
        left_out = [plant for plant in PLANTS if plant[:3] not in planted]
        for plant in left_out:
            print(f"not in this build: {plant[0]} ({plant[1]} including {plant[2]})")
        self.assertFalse([p for p in left_out if p[0] in ("base", "exit", "screen", "line", "control")])
        for _, _, wrong, allowed in PLANTS:
            for include in (wrong, allowed):  # refused by the rule, not for being absent
                self.assertTrue(os.path.isfile(os.path.join(SOURCE_DIR, "src", include.strip('"<>'))),
                                include)
        for (unit, where, wrong, _, leg), (refused, accepted) in zip(cases, results):
            with self.subTest(unit=unit, where=where, include=wrong, build=leg[0]):
                self.assertNotEqual(refused.returncode, 0, "the wrong include compiled")
                self.assertIn(wrong.strip('"<>'), refused.stderr)
                self.assertTrue(any(m in refused.stderr for m in MISSING), refused.stderr)
                self.assertEqual(accepted.returncode, 0, accepted.stderr)

    def test_sources_see_no_folder_of_src(self):
        """No file of src/ is compiled with src/ or a folder of it on its
        include path (textprep, a build tool, reads what it likes)."""
        source_root = os.path.join(SOURCE_DIR, "src")
        checks = os.path.join(BUILD_DIR, "header_check")
        checked = 0
        for file, _, flags, output in self.commands:
            if not file.startswith((source_root + os.sep, checks)) or "/textprep.dir/" in output:
                continue
            checked += 1
            for folder in include_folders(flags):
                with self.subTest(file=file, folder=folder):
                    self.assertFalse(os.path.abspath(folder).startswith(source_root))
        self.assertGreater(checked, 50)

    def test_the_dos_lists_match_the_host_build(self):
        """What the DOS build reads for a unit is what the host build gives
        the unit's sources."""
        trees = os.path.join(BUILD_DIR, "include")
        for unit in ("exit", "screen", "line", "control", "sim", "posix_process"):
            if not os.path.exists(os.path.join(trees, unit + ".links")):
                continue  # the Linux program is left out of this build
            with self.subTest(unit=unit):
                command = host_command(self.commands, unit, header=False)
                self.assertIsNotNone(command)
                host = {f for f in include_folders(command[2]) if f.startswith(trees + os.sep)}
                with open(os.path.join(trees, unit + ".includes"), encoding="utf-8") as f:
                    listed = {line.strip()[2:] for line in f if line.strip()}
                self.assertEqual(host, listed)


def main():
    global SOURCE_DIR, BUILD_DIR, DOS_COMPILER
    arguments = sys.argv[1:]
    for argument in list(arguments):
        if argument.startswith("--dos="):
            DOS_COMPILER = argument[len("--dos="):]
            arguments.remove(argument)
    SOURCE_DIR, BUILD_DIR = (os.path.abspath(a) for a in arguments[:2])
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
