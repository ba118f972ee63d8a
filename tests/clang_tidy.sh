#!/usr/bin/env bash
# clang-tidy over all of src/, with the checks of .clang-tidy as errors:
# every file of src/ the build compiles (the core, the simulated PC, the
# Linux program) as the build compiles it, every header through the build's
# header checks, and the DOS backend, for which clang cannot stand in as the
# compiler (its library headers need long double under -m16): it is read
# with the DOS build's include list for a 32-bit 386, the same types.
#
#   tests/clang_tidy.sh <top> <build>
set -euo pipefail
top=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
command -v clang-tidy >/dev/null || { echo "clang-tidy is not installed"; exit 1; }
jobs=$(nproc)
((jobs > 6)) && jobs=6  # a shared machine: as the build's -j6
tidy=(clang-tidy --quiet --config-file="$top/.clang-tidy")

mapfile -t host < <(python3 - "$top" "$build" <<'PY'
import json, sys
top, build = sys.argv[1:]
with open(f"{build}/compile_commands.json", encoding="utf-8") as f:
    entries = json.load(f)
files = {e["file"] for e in entries
         if e["file"].startswith((f"{top}/src/", f"{build}/header_check/"))}
print("\n".join(sorted(files)))
PY
)
out=$(printf '%s\n' "${host[@]}" | xargs -P "$jobs" -n 1 "${tidy[@]}" -p "$build" 2>&1) ||
  { echo "$out"; exit 1; }

dos=()
if [ -f "$build/include/dos.includes" ]; then
  mapfile -t dos < <(find "$top/src/platform/dos" -name '*.cpp' | sort)
  mapfile -t includes < "$build/include/dos.includes"
  flags=(-std=c++20 -m32 -march=i386 -ffreestanding -fno-exceptions -fno-rtti "${includes[@]}")
  out=$(printf '%s\n' "${dos[@]}" | xargs -P "$jobs" -I{} "${tidy[@]}" {} -- "${flags[@]}" 2>&1) ||
    { echo "$out"; exit 1; }
else
  echo "the build makes no RINGSIFT.COM: the DOS backend is not read"
fi
echo "clang-tidy: src/ is clean (${#host[@]} files as the build compiles them, ${#dos[@]} of the DOS backend)"
