#!/usr/bin/env bash
# Prints the hardening figures (not a test; a test checks, this measures):
#   - fuzz executions, coverage and crashes per target;
#   - the simulated week: calls, runs, phases and mismatches with the model;
#   - floods: bytes sent, peak receive buffer and peak memory (simulated PC
#     and the real program on Linux);
#   - injected faults on Linux that ended cleanly, out of those tried.
#
#   bash tools/figures.sh                 # fuzz 60 s a target, everything else once
#   FUZZ_SECONDS=600 bash tools/figures.sh
#   QUICK=1 bash tools/figures.sh         # no hold-off flood on Linux, fuzz 10 s
#   BUILD_DIR=build/mine bash tools/figures.sh   # an existing build instead of the preset's
#
# Builds what it needs with the default (or BUILD_DIR) and fuzz presets.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=${QUICK:-0}
fuzz_seconds=${FUZZ_SECONDS:-$([ "$quick" = 1 ] && echo 10 || echo 60)}
build=${BUILD_DIR:-build/default}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "== building ($build and the fuzz preset)"
if [ -n "${BUILD_DIR:-}" ]; then
  cmake --build "$build" -j8 >"$out/build.log" 2>&1 || { tail -30 "$out/build.log"; exit 1; }
else
  { cmake --preset default && cmake --build --preset default; } >"$out/build.log" 2>&1 ||
    { tail -30 "$out/build.log"; exit 1; }
fi
{ cmake --preset fuzz && cmake --build --preset fuzz; } >"$out/fuzz-build.log" 2>&1 ||
  { tail -30 "$out/fuzz-build.log"; exit 1; }

echo
echo "== fuzzing, $fuzz_seconds s a target"
bash fuzz/run.sh "$fuzz_seconds" build/fuzz || echo "(a fuzz target found a crash: see above)"

echo
echo "== simulated week"
"$build/tests/ringsift_tests" --gtest_filter='SimulatedWeek.*' >"$out/week.log" 2>&1 || true
grep -E '^simulated week|mismatch:' "$out/week.log" || tail -20 "$out/week.log"
grep -qE '^\[  PASSED  \] 1 test' "$out/week.log" && echo "simulated week: passed" ||
  echo "simulated week: FAILED"

echo
echo "== floods"
"$build/tests/ringsift_tests" --gtest_filter='Flood.*' >"$out/flood.log" 2>&1 || true
sed -n 's/^flood: /simulated PC: /p' "$out/flood.log"
grep -qE '^\[  PASSED  \]' "$out/flood.log" && echo "simulated PC floods: passed" ||
  echo "simulated PC floods: FAILED"
flood_filter='posix_faults_Floods'
[ "$quick" = 1 ] && flood_filter='posix_faults_Floods.test_a_burst'
ctest --test-dir "$build" -R "$flood_filter" -j2 -V >"$out/posix-flood.log" 2>&1 || true
grep -oE 'posix (flood|burst): .*' "$out/posix-flood.log" | sed 's/^/Linux: /' 
grep -E 'tests passed|tests failed' "$out/posix-flood.log" | sed 's/^/Linux floods: /'

echo
echo "== injected faults on Linux"
ctest --test-dir "$build" -R 'posix_faults_|posix_lock_' -E 'Floods' -j8 -V >"$out/faults.log" 2>&1 || true
grep -oE 'injected .*: ended cleanly.*' "$out/faults.log" | sort
awk '/fault injection: [0-9]+ tried, [0-9]+ ended cleanly/ {
       for (i = 1; i <= NF; i++) { if ($i == "tried,") tried += $(i-1); if ($i == "ended") clean += $(i-1) }
     }
     END { printf "injected faults: %d ended cleanly out of %d tried\n", clean, tried }' "$out/faults.log"
grep -E '^The following tests FAILED|^[[:space:]]+[0-9]+ - posix_(faults|lock)' "$out/faults.log" || true
