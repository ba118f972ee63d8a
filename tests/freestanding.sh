#!/usr/bin/env bash
# Compiles every core source with the DOS build's flags: 16-bit, 386,
# freestanding, no exceptions, no RTTI, and general registers only, so that
# any floating point is an error. Also refuses hosted headers and the heap in the core.
#
#   tests/freestanding.sh <top> <build>
set -euo pipefail
top=$1
build=$2
# The DOS build's own flags, from the one file both read; each source gets
# the include folders the build gives its layer.
mapfile -t flags < <(grep -v '^#' "$top/src/platform/dos/compile_flags.txt" | grep -v '^[[:space:]]*$')
# Warnings are errors here as in the developers' builds.
flags+=(-Werror)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
mapfile -t sources < <(find "$top"/src/{base,control,line,screen,exit} -name '*.cpp' | sort)
sources+=("$build/generated/stored_texts.cpp")
for f in "${sources[@]}"; do
  layer=screen  # the generated texts
  [[ $f == "$top/src/"* ]] && { layer=${f#"$top/src/"}; layer=${layer%%/*}; }
  if ! g++ "${flags[@]}" "@$build/include/$layer.includes" -c "$f" -o "$out/$(basename "$f").o"; then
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
