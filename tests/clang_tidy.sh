#!/usr/bin/env bash
# clang-tidy over all of src/, with the checks of .clang-tidy as errors:
# every file of src/ the build compiles (the core, the simulated PC, the
# Linux program) once, as the program compiles it, every header with the
# sources that include it (a header none includes through the build's
# header check of it), and the DOS backend, for which clang cannot stand in as the
# compiler (its library headers need long double under -m16): it is read
# with the DOS build's include list for a 32-bit 386, the same types.
#
#   tests/clang_tidy.sh <top> <build> [core|posix|process|terminal|sim|headers|dos]
#
# A part alone reads only the core's sources, the Linux backend's (its
# process and terminal rooms apart), the simulated PC's, the header checks
# or the DOS backend: CTest runs the seven parts side by side.
set -euo pipefail
top=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
part=${3:-all}
command -v clang-tidy >/dev/null || { echo "clang-tidy is not installed"; exit 1; }
jobs=$(nproc)
((jobs > 6)) && jobs=6  # a shared machine: as the build's -j6
tidy=(clang-tidy --quiet --config-file="$top/.clang-tidy")

case $part in
  all | core | posix | process | terminal | sim | headers | dos) ;;
  *) echo "no such part: $part (all, core, posix, process, terminal, sim, headers, dos)"; exit 2 ;;
esac
database=$build/clang-tidy/$part
listing=$(python3 - "$top" "$build" "$part" "$database" <<'PY'
import json, os, re, sys
top, build, part, database = sys.argv[1:]
with open(f"{build}/compile_commands.json", encoding="utf-8") as f:
    entries = json.load(f)
posix = f"{top}/src/platform/posix/"
parts = {"core": tuple(f"{top}/src/{layer}/" for layer in ("base", "control", "line", "screen", "exit")),
         "posix": tuple(f"{posix}{room}/" for room in ("line", "log", "system", "text"))
         + (f"{posix}cxx_support.cpp",),
         "process": (f"{posix}process/",), "terminal": (f"{posix}terminal/",),
         "sim": (f"{top}/src/platform/sim/", f"{top}/src/platform/common/"),
         "headers": (f"{build}/header_check/",), "dos": ()}
every = (f"{top}/src/", f"{build}/header_check/")
compiled = {e["file"] for e in entries if e["file"].startswith(every)}
# A file of no part would go unread when the parts run one by one.
unread = sorted(f for f in compiled if not any(f.startswith(p) for p in parts.values()))
if unread:
    sys.exit("clang-tidy: in no part of tests/clang_tidy.sh: " + " ".join(unread))
files = {f for f in compiled if f.startswith(parts.get(part, every))}
# A file the build compiles for several targets (the program, a test, a
# fuzz replay) is read once, as the program compiles it: clang-tidy reads a
# file once for every command the database holds for it.
def output_of(entry):
    return entry.get("output") or re.search(r" -o (\S+)", entry["command"]).group(1)
def for_a_test(entry):
    return any(mark in output_of(entry) for mark in ("_tests.dir", "/replay_"))
program = {}
for entry in entries:
    if entry["file"] in compiled and (entry["file"] not in program or for_a_test(program[entry["file"]])):
        program[entry["file"]] = entry
# A header that a source of another part includes is read there, with the
# header filter: its check is read only for a header no source reaches.
def reached_headers():
    reached = set()
    for name, entry in program.items():
        if name.startswith(parts["headers"]):
            continue
        try:
            with open(os.path.join(entry["directory"], output_of(entry) + ".d"), encoding="utf-8") as f:
                words = f.read().replace("\\\n", " ").split()
        except OSError:
            continue  # no record of its headers: they are read through their checks
        reached.update(os.path.realpath(w) for w in words[1:])
    return reached
def checked_header(check):
    with open(check, encoding="utf-8") as f:
        included = re.match(r'#include "([^"]+)"', f.read()).group(1)
    unit = os.path.basename(os.path.dirname(check))
    return os.path.realpath(f"{build}/include/{unit}/{included}")
if part in ("headers", "all"):
    reached = reached_headers()
    files = {f for f in files if not f.startswith(parts["headers"]) or checked_header(f) not in reached}
chosen = {f: program[f] for f in files}
os.makedirs(database, exist_ok=True)
with open(f"{database}/compile_commands.json", "w", encoding="utf-8") as f:
    json.dump(sorted(chosen.values(), key=lambda e: e["file"]), f, indent=1)
for name in sorted(files):
    print(name)
PY
)
host=()
[ -z "$listing" ] || mapfile -t host <<<"$listing"
if [ ${#host[@]} -gt 0 ]; then
  out=$(printf '%s\n' "${host[@]}" | xargs -P "$jobs" -n 1 "${tidy[@]}" -p "$database" 2>&1) ||
    { echo "$out"; exit 1; }
fi

dos=()
if [ "$part" = all ] || [ "$part" = dos ]; then
  if [ -f "$build/include/dos.includes" ]; then
    mapfile -t dos < <(find "$top/src/platform/dos" -name '*.cpp' | sort)
    mapfile -t includes < "$build/include/dos.includes"
    flags=(-std=c++20 -m32 -march=i386 -ffreestanding -fno-exceptions -fno-rtti "${includes[@]}")
    out=$(printf '%s\n' "${dos[@]}" | xargs -P "$jobs" -I{} "${tidy[@]}" {} -- "${flags[@]}" 2>&1) ||
      { echo "$out"; exit 1; }
  else
    echo "the build makes no RINGSIFT.COM: the DOS backend is not read"
  fi
fi
echo "clang-tidy: $part of src/ is clean (${#host[@]} files as the build compiles them, ${#dos[@]} of the DOS backend)"
