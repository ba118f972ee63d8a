#!/usr/bin/env bash
# The test command. Installs what a fresh Debian 12 machine lacks (when run
# as root), then builds what developers and users build and runs every test:
#
#   default-build     the default preset (g++, RelWithDebInfo, warnings as errors)
#   default-tests     every one of its tests, the slow ones too (the all preset),
#                     but the static checks
#   static-checks     the static checks of the all preset: clang-tidy, the layers,
#                     the freestanding core; a few at a time, niced
#   sanitize-build    the sanitize preset (clang, AddressSanitizer and UBSan)
#   sanitize-tests    its tests that run the program's code (the static checks
#                     read the same sources under any flags)
#   fuzz-build        the fuzz preset (clang, libFuzzer)
#   fuzz-run          each fuzz target for 60 s, all at once
#   clang-release     the Linux programs' Release build with clang++, warnings as errors
#   readme            the README's commands: the demo in 80 x 24, the install
#                     block into a staging root, the installed programs
#   debian-package    the package as the README makes it; lintian; in CI
#                     also installed with apt-get and purged
#
# The readme and package stages need only the source: they start at once,
# at the lowest priority, beside the builds. The builds run one after another with all the
# jobs; each build's tests start as soon as it is done, beside the next
# builds (which run niced). Every stage says when it starts, how long it
# took last time here (or a figure from a 15-core machine), how far it has
# got every 30 s, and how long it took and the processor time it used; its
# whole output is in build/test-all/<stage>.log, and a failure prints the
# end of that log under the stage's name.
#
#   RINGSIFT_JOBS=n        compilers at once (default: the processors we may use)
#   RINGSIFT_TEST_JOBS=n   CTest cases at once per test stage (default: twice
#                          that, or 4 below 4 processors: most cases wait in
#                          real time)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

packages=(build-essential cmake g++-multilib libgtest-dev libncurses-dev
          python3 python3-pyte tmux strace dosbox xvfb xdotool clang clang-tidy libclang-rt-dev
          systemd groff-base man-db debhelper lintian logrotate librsvg2-bin iaxmodem)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "test-all: installing ${missing[*]}"
    apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null ||
      { echo "test-all: apt-get could not install ${missing[*]}" >&2; exit 1; }
  else
    echo "test-all: missing packages (install them as root): ${missing[*]}" >&2
    exit 1
  fi
fi

jobs=${RINGSIFT_JOBS:-$(nproc)}
test_jobs=${RINGSIFT_TEST_JOBS:-$((jobs < 4 ? 4 : 2 * jobs))}
# Each clang-tidy part runs up to 6 processes itself: a few parts at once.
static_jobs=$(((jobs + 3) / 4))
export RINGSIFT_JOBS=$jobs
logs=build/test-all
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs/failed"
[ -f "$logs/durations" ] && mv "$logs/durations" "$logs/durations.last"
: >"$logs/durations"
# The readme and package stages run the users' commands, which take every
# processor they see (nproc): let them see only ours.
cpus=()
if [ "$jobs" -lt "$(nproc)" ] && command -v taskset >/dev/null; then
  cpus=(taskset -c "0-$((jobs - 1))")
fi

# For a first run: the seconds each stage took on a 15-core machine with 13
# jobs, and the processor seconds each build stage took on two processors
# (on fewer processors a build takes about those divided by the jobs).
declare -A guess=([default-build]=35 [default-tests]=75 [static-checks]=60 [sanitize-build]=60
                  [sanitize-tests]=60 [fuzz-build]=25 [fuzz-run]=65 [clang-release]=35 [readme]=100
                  [debian-package]=140)
declare -A work=([default-build]=265 [static-checks]=285 [sanitize-build]=220 [fuzz-build]=65
                 [clang-release]=115 [readme]=110 [debian-package]=165)

expected() {
  local last spread
  last=$(awk -v s="$1" '$1 == s { print $2 }' "$logs/durations.last" 2>/dev/null)
  spread=$((${work[$1]:-0} / jobs))
  [ -n "$last" ] || last=$((spread > ${guess[$1]} ? spread : ${guess[$1]}))
  echo "$last"
}

# How far a stage has got, from its log.
progress() {
  local log=$logs/$1.log
  case $1 in
    *-tests | static-checks)
      local done failed total
      done=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$log")
      total=$(grep -oE '^ *[0-9]+/[0-9]+ Test' "$log" | tail -n 1 | sed -E 's|.*/([0-9]+).*|\1|')
      failed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#.*(\*\*\*|Not Run)' "$log")
      echo "${done}/${total:-?} tests done, ${failed} failed"
      ;;
    *-build | clang-release) grep -oE '^\[ *[0-9]+%\]' "$log" | tail -n 1 ;;
    readme | debian-package) grep -E '^test_' "$log" | tail -n 1 | cut -c1-70 ;;
  esac
}

# The lines of a stage's log worth keeping on the screen when it passed.
summary() {
  case $1 in
    *-tests | static-checks) grep -E '^[0-9]+% tests passed|^Total Test time' "$logs/$1.log" ;;
    readme | debian-package) grep -E '^(Ran [0-9]+ tests|OK|FAILED)' "$logs/$1.log" ;;
  esac
}

say() { echo "[$1] ${*:2}"; }

# The processor seconds (user and system) of the processes this shell has
# waited for, and of theirs, into $processor: a stage's, once it is done.
# Not in a pipe or a $(...), whose subshell has waited for nobody.
processor_seconds() {
  local record
  record=$(mktemp)
  times >"$record"
  processor=$(awk 'NR == 2 {
    total = 0
    for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
    printf "%d\n", total + 0.5 }' "$record")
  rm -f "$record"
}

# stage NAME COMMAND...: runs COMMAND with its output in the stage's log.
# A stage whose output is its progress (fuzz-run) is shown as it comes.
stage() {
  local name=$1 log=$logs/$1.log start=$SECONDS rc ticker
  shift
  say "$name" "started; expected about $(expected "$name") s"
  local owner=$BASHPID
  (
    [ "$name" = fuzz-run ] && exit 0  # its own lines say how far it has got
    while sleep 30 && kill -0 "$owner" 2>/dev/null; do
      say "$name" "$((SECONDS - start)) s so far (expected about $(expected "$name") s): $(progress "$name")"
    done
  ) &
  ticker=$!
  if [ "$name" = fuzz-run ]; then
    "$@" 2>&1 | tee "$log" | sed -u "s/^/[$name]   /"
    rc=${PIPESTATUS[0]}
  else
    "$@" >"$log" 2>&1
    rc=$?
  fi
  kill "$ticker" 2>/dev/null
  wait "$ticker" 2>/dev/null
  local took=$((SECONDS - start)) processor
  processor_seconds
  echo "$name $took $processor" >>"$logs/durations"
  if [ "$rc" -eq 0 ]; then
    say "$name" "passed in $took s, $processor s of processor time (expected about $(expected "$name") s)"
    summary "$name" | sed "s/^/[$name]   /"
  else
    say "$name" "FAILED (status $rc) after $took s; the end of $log:"
    tail -n 60 "$log" | sed "s/^/[$name]   /"
    echo "$name" >>"$logs/failed"
  fi
  return "$rc"
}

skipped() { say "$1" "skipped: $2 failed"; echo "$1" >>"$logs/failed"; }

# Every stage runs in a process group of its own, ended with us however we
# end (a Ctrl-C or a signal reaches only this script while it waits).
background=()
stop_stages() {
  for pid in "${background[@]}"; do kill -- -"$pid" 2>/dev/null; done
}
trap 'stop_stages; exit 130' INT
trap 'stop_stages; exit 143' TERM HUP
start_stage() {
  set -m
  stage "$@" </dev/null &
  set +m
  background+=($!)
}
# run_stage NAME COMMAND...: a stage that the next ones wait for.
run_stage() {
  start_stage "$@"
  wait "${background[-1]}"
}

# build_preset NAME NICE [CONFIGURE-ARGUMENTS...]
build_preset() { cmake --preset "$1" "${@:3}" && nice -n "$2" cmake --build --preset "$1" -j "$jobs"; }
# In CI (a fresh clone, thrown away) the default build carries line tables
# only: GCC makes the same code whatever the debug information, and the
# full information is a third of the time of compiling the program's units.
default_flags=()
if [ -n "${CI:-}" ]; then
  default_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
                 -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
fi
test_preset() { ctest --preset "$1" -j "$test_jobs" "${@:2}"; }
# The static checks use processors, not time: apart from the tests that
# wait in real time, so that those keep every slot of theirs. Niced beside
# the builds on two processors a part takes longer than the preset's 600 s:
# their bound only catches a hang.
static_checks() { nice -n 15 ctest --preset all -L static -j "$static_jobs" --timeout 3600; }
clang_release() {
  # What users build, as the README's install block builds it, with clang.
  cmake -S . -B build/ci-clang-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF -DRINGSIFT_DOS=OFF -DRINGSIFT_WERROR=ON &&
    nice -n 10 cmake --build build/ci-clang-release -j "$jobs"
}
# At the lowest priority: they wait on nothing, and nothing waits on them,
# so they take what the builds and their tests leave.
release_test() { (cd tests/release && nice -n 19 "${cpus[@]}" /usr/bin/python3 -m unittest -v "$1"); }

begin=$SECONDS
echo "test-all: $jobs jobs for the builds, $test_jobs CTest cases at once per test stage" \
     "($static_jobs for the static checks); logs in $logs/"

start_stage readme release_test test_readme
start_stage debian-package release_test test_debian
if run_stage default-build build_preset default 0 "${default_flags[@]}"; then
  start_stage default-tests test_preset all -LE static
  start_stage static-checks static_checks
else
  skipped default-tests default-build
  skipped static-checks default-build
fi
# The sanitize tests wait in real time longest after the default tests
# (four minutes on two processors): their build goes next, and the fuzz
# build and its minute pass beside them.
if run_stage sanitize-build build_preset sanitize 10; then
  start_stage sanitize-tests test_preset sanitize
else
  skipped sanitize-tests sanitize-build
fi
if run_stage fuzz-build build_preset fuzz 10; then
  # Its six fuzzers take every processor they get for their minute: on a
  # machine of fewer than 8 they run at the lowest priority, or the tests
  # that wait in real time beside them miss their moments, and the builds
  # beside them lose half their processors for that minute.
  start_stage fuzz-run nice -n "$((jobs < 8 ? 19 : 0))" bash fuzz/run.sh 60
else
  skipped fuzz-run fuzz-build
fi
run_stage clang-release clang_release
for pid in "${background[@]}"; do wait "$pid"; done

echo
echo "test-all: stage            expected  took  processor"
while read -r name took cpu; do
  printf 'test-all: %-16s %6s s %5s s %7s s %s\n' "$name" "$(expected "$name")" "$took" "$cpu" \
    "$(grep -qx "$name" "$logs/failed" 2>/dev/null && echo FAILED)"
done <"$logs/durations"
total=$((SECONDS - begin))
processor_seconds
echo "test-all: processor time of the whole command: $processor s"
if [ -s "$logs/failed" ]; then
  echo "test-all: FAILED after $total s: $(sort -u "$logs/failed" | tr '\n' ' ')"
  exit 1
fi
echo "test-all: every stage passed in $total s"
