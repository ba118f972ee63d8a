#!/usr/bin/env bash
# Checks that every include of the core goes the allowed way:
#
#   base  <-  screen  <-  line  <-  control      (each may include those left of it)
#   exit  may be included from screen, line and control; it includes only base
#   platform seams only as platform/<device>.h, never a backend folder
#   base/run_state.h only from control/ and exit/ (the others are handed
#   what they need)
#
#   tests/layers.sh <top>               checks <top>/src
#   tests/layers.sh --self-test <top>   plants one bad include per rule in a
#                                       copy of the core and checks that each
#                                       is caught
set -euo pipefail

allowed_for() {
  case $1 in
    base) echo "base" ;;
    screen) echo "base screen exit platform" ;;
    line) echo "base screen line exit platform" ;;
    control) echo "base screen line control exit platform" ;;
    exit) echo "base exit platform" ;;
  esac
}

# Prints one line per include against the rules; exits 1 when there is any.
check() {
  local src=$1 bad=0 entry file target layer folder
  local pattern='^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)"'
  while IFS= read -r entry; do
    [[ $entry =~ $pattern ]] || continue
    file=${BASH_REMATCH[1]#"$src"/}
    target=${BASH_REMATCH[2]}
    layer=${file%%/*}
    folder=${target%%/*}
    if [ "$folder" = "$target" ]; then
      echo "$file: \"$target\" names no layer folder"
      bad=1
    elif ! [[ " $(allowed_for "$layer") " == *" $folder "* ]]; then
      echo "$file: $layer/ may not include \"$target\""
      bad=1
    elif [ "$folder" = platform ] && ! [[ $target =~ ^platform/[a-z_]+\.h$ ]]; then
      echo "$file: \"$target\" is a platform backend; include its seam platform/<device>.h"
      bad=1
    elif [ "$target" = base/run_state.h ] && [ "$layer" != control ] && [ "$layer" != exit ]; then
      echo "$file: $layer/ may not reach the run's state; hand it what it needs"
      bad=1
    fi
  done < <(grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' \
             "$src"/{base,screen,line,control,exit}/*.{h,cpp} 2>/dev/null || true)
  return $bad
}

if [ "${1:-}" = --self-test ]; then
  top=$2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  plants=(
    'line/ring_watch.cpp|control/settings.h'
    'screen/picture.cpp|line/tick_clock.h'
    'base/text.h|exit/fault.h'
    'exit/fault.cpp|screen/picture.h'
    'control/program.cpp|platform/sim/state.h'
    'line/hand_over.cpp|base/run_state.h'
  )
  status=0
  for plant in "${plants[@]}"; do
    file=${plant%%|*}
    target=${plant#*|}
    rm -rf "$work/src"
    mkdir -p "$work/src"
    cp -r "$top"/src/{base,screen,line,control,exit} "$work/src/"
    sed -i "0,/^#include \"/s||#include \"$target\"\n#include \"|" "$work/src/$file"
    if out=$(check "$work/src"); then
      echo "not caught: $file including \"$target\""
      status=1
    else
      echo "caught: $out"
    fi
  done
  exit $status
fi

top=$1
check "$top/src"
echo "core includes go the allowed way"
