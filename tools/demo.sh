#!/usr/bin/env bash
# ringsift without a modem: builds what is missing, starts ringsift-modem on
# a pseudo-terminal and runs ringsift against it in this terminal. A call
# rings once a few seconds in; ringsift recognises it and ends with status 0.
# Then a second call comes, and the modem answers it at its first ring.
#
#   tools/demo.sh            (RINGSIFT_BUILD_DIR=dir uses binaries built there;
#                             RINGSIFT_DEMO_NO_PAUSE=1 skips the pause for reading)
#
# Every way it ends, it ends with a line of its own saying why.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

say() { echo "demo: $*"; }
fail() {
  echo "demo: $*" >&2
  exit "${status:-2}"
}

# The terminal first, before anything is built.
if [ ! -t 0 ] || [ ! -t 1 ]; then
  fail "run me in a terminal of at least 80 x 24 (standard input and output are not one)"
fi
read -r rows columns < <(stty size 2>/dev/null) || true
if [ -z "${rows:-}" ] || [ -z "${columns:-}" ] || [ "$rows" -eq 0 ] || [ "$columns" -eq 0 ]; then
  fail "this terminal does not tell its size; run me in one of at least 80 x 24"
fi
if [ "$columns" -lt 80 ] || [ "$rows" -lt 24 ]; then
  fail "this terminal has $columns x $rows cells; the demo needs at least 80 x 24.
demo: make the window larger (drag its corner, or choose a smaller font), give the
demo: tmux or screen pane more room, or start a terminal of that size
demo: (xterm -geometry 80x24), then run tools/demo.sh again."
fi

# The tree and the flags of the README's install block: an install after the
# demo builds only the programs the demo left out.
build=${RINGSIFT_BUILD_DIR:-build}
if [ -z "${RINGSIFT_BUILD_DIR:-}" ]; then
  say "building ringsift and ringsift-modem in $build ..."
  mkdir -p "$build"
  if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRINGSIFT_DOS=OFF -DBUILD_TESTING=OFF &&
         cmake --build "$build" --target ringsift ringsift-modem -j"$(nproc 2>/dev/null || echo 4)"; } \
       >"$build/demo-build.log" 2>&1; then
    tail -n 20 "$build/demo-build.log" >&2
    fail "the build failed (the whole log: $build/demo-build.log); it needs a C++20 compiler and CMake"
  fi
fi
ringsift=$build/src/platform/posix/ringsift
modem=$build/tools/ringsift-modem/ringsift-modem
if [ ! -x "$ringsift" ] || [ ! -x "$modem" ]; then
  fail "no ringsift or ringsift-modem in $build"
fi

work=$(mktemp -d)
modem_pid=
cleanup() {
  exec 3>&- 4<&- 2>/dev/null
  if [ -n "$modem_pid" ]; then
    kill "$modem_pid" 2>/dev/null
    wait "$modem_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/control"
"$modem" --log "$work/modem.log" <"$work/control" >"$work/events" &
modem_pid=$!
exec 3>"$work/control"
for _ in $(seq 100); do [ -s "$work/events" ] && break; sleep 0.05; done
device=$(head -n 1 "$work/events")
case $device in
  /dev/*) ;;
  *) fail "ringsift-modem did not start (it said: ${device:-nothing})" ;;
esac

cat <<TEXT
demo: ringsift-modem is a Hayes modem on $device.
demo: ringsift will watch it (ringsift $device R:6): a ring window of 6 s.
demo: 3 s after ringsift opens the port, a call rings once (2 s on) and the caller gives up.
TEXT
[ -n "${RINGSIFT_DEMO_NO_PAUSE:-}" ] || sleep 3
echo "when-open at 3 call rings=1 on=2 off=4" >&3

"$ringsift" "$device" R:6
status=$?
say "ringsift ended with status $status (0: a call for the machine was recognised)."
grep -E "command|ring|dtr" "$work/modem.log" | sed 's/^/  modem: /'
if [ "$status" -ne 0 ]; then
  fail "ringsift did not recognise the call (status $status; its report is above), so the demo ends here."
fi

say "a host program now opens the port, and a second call comes in ..."
exec 4<>"$device"
stty -F "$device" raw -echo 2>/dev/null
echo "call rings=0 on=2 off=4 talk=2" >&3
timeout 5 cat <&4 >"$work/host"
say "the host program read from the modem: $(tr -d '\r' <"$work/host" | tr -s '\n' ' ')"
exec 4<&-
sleep 0.3
if grep -q "answer at ring 1" "$work/modem.log"; then
  say "the modem answered the second call at its first ring (S0=1 from ringsift)."
else
  status=1
  fail "the modem did not answer the second call at its first ring."
fi
