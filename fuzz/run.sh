#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once, and prints for each
# its executions, coverage (edges and features), corpus size and crashes.
# Exits 1 when any target found a crash (the inputs are kept under
# <build>/fuzz-artifacts/<target>/ for the report).
#
#   bash fuzz/run.sh            # 60 s each, build/fuzz
#   bash fuzz/run.sh 600        # ten minutes each
#   bash fuzz/run.sh 60 build/fuzz command_tail   # one target
#
# Build the targets first: cmake --preset fuzz && cmake --build --preset fuzz
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build/fuzz}
shift 2 2>/dev/null || shift $#
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(command_tail option_number expand_message toggle_scramble whole_run event_log)

work="$build/fuzz-work"
mkdir -p "$work"
pids=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/fuzz_$t"
  if [ ! -x "$exe" ]; then
    echo "fuzz target missing: $exe (cmake --build --preset fuzz)" >&2
    exit 2
  fi
  corpus="$work/corpus-$t"
  artifacts="$build/fuzz-artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  touch "$work/$t.log.start"  # crashes are counted from here
  # The seeds in the tree stay as they are; the run grows its own corpus.
  [ -d "fuzz/corpus/$t" ] && cp -n fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

# Every 15 s, how far each target has got (libFuzzer's last "#N" line).
executions_so_far() {
  local t n line=""
  for t in "${targets[@]}"; do
    n=$(grep -oE '^#[0-9]+' "$work/$t.log" 2>/dev/null | tail -n 1)
    line+=" $t ${n#\#}"
  done
  echo "$line"
}
started=$SECONDS
while [ -n "$(jobs -rp)" ]; do
  sleep 1
  elapsed=$((SECONDS - started))
  if [ $((elapsed % 15)) -eq 0 ] && [ -n "$(jobs -rp)" ]; then
    echo "fuzzing: $elapsed s of $seconds; executions:$(executions_so_far)"
  fi
done

failed=0
printf '%-16s %12s %8s %9s %8s %8s\n' target executions cov features corpus crashes
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}"
  rc=$?
  log="$work/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
  [ -n "$done_line" ] || done_line=$(grep -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED)' "$log" | tail -1)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$done_line")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$done_line")
  corp=$(sed -nE 's/.* corp: ([0-9]+)\/.*/\1/p' <<<"$done_line")
  crashes=$(find "$build/fuzz-artifacts/$t" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -newer "$log.start" 2>/dev/null | wc -l)
  [ "$rc" -ne 0 ] && [ "$crashes" -eq 0 ] && crashes=1
  printf '%-16s %12s %8s %9s %8s %8s\n' "$t" "${execs:-0}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$crashes"
  if [ "$crashes" -ne 0 ]; then
    failed=1
    grep -E 'property broken|input:|ERROR: ' "$log" | head -6 | sed 's/^/    /'
  fi
done
exit $failed
