#!/usr/bin/env bash
# cmake --install puts the programs, their man pages, the unit and its
# examples in place, and the installed ringsift still passes its own
# examination.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/ringsift bin/ringsift-modem bin/ringsift-loop share/man/man1/ringsift.1 \
    share/man/man1/ringsift-loop.1 share/man/man1/ringsift-modem.1 \
    lib/systemd/system/ringsift@.service share/doc/ringsift/ringsift.conf \
    share/doc/ringsift/hardening.conf share/doc/ringsift/ringsift.logrotate \
    share/doc/ringsift/examples/99-ringsift-no-modemmanager.rules; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ -x "$prefix/bin/ringsift" ] && [ -x "$prefix/bin/ringsift-modem" ] && [ -x "$prefix/bin/ringsift-loop" ]
"$prefix/bin/ringsift" E | grep -q passed
if command -v man >/dev/null; then
  man -l "$prefix/share/man/man1/ringsift.1" 2>/dev/null | grep -q "EXIT STATUS"
fi
echo "installed and examined: ok"
