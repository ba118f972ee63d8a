#!/usr/bin/env bash
# ringsift without a modem: builds what is missing, starts ringsift-modem on
# a pseudo-terminal and runs ringsift against it in this terminal. A call
# rings once a few seconds in; ringsift recognises it and ends with status 0.
# Then a second call comes, and the modem answers it at its first ring.
#
#   tools/demo.sh            (RINGSIFT_BUILD_DIR=dir uses binaries built there)
set -euo pipefail
cd "$(dirname "$0")/.."

# The terminal first: nothing is built for one that cannot show the screen.
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "demo: run me in a terminal of at least 80 x 24" >&2
  exit 2
fi
read -r rows columns < <(stty size)
if [ "${columns:-0}" -lt 80 ] || [ "${rows:-0}" -lt 24 ]; then
  echo "demo: this terminal has $columns x $rows cells; ringsift needs 80 x 24 or more." >&2
  echo "demo: make the window larger (xterm: resize -s 24 80), then run me again." >&2
  exit 2
fi

build=${RINGSIFT_BUILD_DIR:-build/demo}
if [ -z "${RINGSIFT_BUILD_DIR:-}" ]; then
  echo "demo: building ringsift and ringsift-modem in $build ..."
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRINGSIFT_DOS=OFF >/dev/null
  cmake --build "$build" --target ringsift ringsift-modem -j"$(nproc 2>/dev/null || echo 4)" >/dev/null
fi
ringsift=$build/src/platform/posix/ringsift
modem=$build/tools/ringsift-modem/ringsift-modem


work=$(mktemp -d)
modem_pid=
cleanup() {
  exec 3>&- 4<&- 2>/dev/null || true
  if [ -n "$modem_pid" ]; then kill "$modem_pid" 2>/dev/null || true; wait "$modem_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/control"
"$modem" --log "$work/modem.log" <"$work/control" >"$work/events" &
modem_pid=$!
exec 3>"$work/control"
for _ in $(seq 100); do [ -s "$work/events" ] && break; sleep 0.05; done
device=$(head -n 1 "$work/events")

cat <<TEXT
demo: ringsift-modem is a Hayes modem on $device.
demo: ringsift will watch it as COM1 (RINGSIFT_COM1=$device) with a ring window of 6 s.
demo: 3 s after ringsift opens the port, a call rings once (2 s on) and the caller gives up.
TEXT
sleep 3
echo "when-open at 3 call rings=1 on=2 off=4" >&3

set +e
RINGSIFT_COM1=$device "$ringsift" R:6
status=$?
set -e
echo "demo: ringsift ended with status $status (0: a call for the machine was recognised)."
{ grep -E "command|ring|dtr" "$work/modem.log" || true; } | sed 's/^/  modem: /'
[ "$status" -eq 0 ] || exit "$status"

echo "demo: a host program now opens the port, and a second call comes in ..."
exec 4<>"$device"
stty -F "$device" raw -echo 2>/dev/null || true
echo "call rings=0 on=2 off=4 talk=2" >&3
timeout 5 cat <&4 >"$work/host" || true
echo "demo: the host program read from the modem: $(tr -d '\r' <"$work/host" | tr -s '\n' ' ')"
exec 4<&-
sleep 0.3
if grep -q "answer at ring 1" "$work/modem.log"; then
  echo "demo: the modem answered the second call at its first ring (S0=1 from ringsift)."
else
  echo "demo: the modem did not answer the second call at its first ring" >&2
  exit 1
fi
