#!/usr/bin/env bash
# cmake --install puts ringsift, ringsift-modem and ringsift(1) in place,
# and the installed ringsift still passes its own examination.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/ringsift bin/ringsift-modem share/man/man1/ringsift.1; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ -x "$prefix/bin/ringsift" ] && [ -x "$prefix/bin/ringsift-modem" ]
"$prefix/bin/ringsift" E | grep -q passed
if command -v man >/dev/null; then
  man -l "$prefix/share/man/man1/ringsift.1" 2>/dev/null | grep -q "EXIT STATUS"
fi
echo "installed and examined: ok"
