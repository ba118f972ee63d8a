#!/usr/bin/env bash
# Compiles every core source with the DOS build's flags: 16-bit, 386,
# freestanding, no exceptions, no RTTI, and general registers only, so that
# any floating point is an error. Also refuses hosted headers and the heap in the core.
set -euo pipefail
top=$1
generated=$2
# The DOS build's own flags, from the one file both read.
mapfile -t flags < <(grep -v '^#' "$top/src/platform/dos/compile_flags.txt" | grep -v '^[[:space:]]*$')
# Warnings are errors here as in the developers' builds.
flags+=(-I "$top/src" -Werror)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
shopt -s nullglob
for f in "$top"/src/{base,control,line,screen,exit}/*.cpp "$generated"; do
  if ! g++ "${flags[@]}" -c "$f" -o "$out/$(basename "$f").o"; then
    echo "not freestanding: $f"
    status=1
  fi
done
allowed='cstdint|cstddef|array|string_view|span|optional|algorithm|bit|limits|type_traits|utility|cstring'
bad=$(grep -rhoE '#include <[^>]+>' "$top"/src/{base,control,line,screen,exit} | sed -E 's/#include <(.*)>/\1/' |
      grep -vxE "$allowed" | sort -u || true)
if [ -n "$bad" ]; then
  echo "hosted headers in the core: $bad"
  status=1
fi
if grep -rnE '\bnew [A-Za-z_]|\bmalloc\(|\bthrow\b|\bfloat\b|\bdouble\b' "$top"/src/{base,control,line,screen,exit}; then
  echo "heap, exceptions or floating point in the core"
  status=1
fi
[ $status -eq 0 ] && echo "core is freestanding: $(ls "$out" | wc -l) sources compiled for -m16"
exit $status
