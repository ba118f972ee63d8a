#!/usr/bin/env bash
# The build holds every include of src/ to the layers (cmake/layers.cmake):
# an include of a unit that is not given to the includer is not found. What
# the build cannot see is an include the compiler resolves beside the
# including file, outside the include trees: a bare name ("settings.h") or
# one through "..". This refuses both, in every file of src/ at any depth.
#
#   tests/layers.sh <top>               checks <top>/src
#   tests/layers.sh --self-test <top>   plants one of each in a copy of src/
#                                       and checks that each is caught
set -euo pipefail

# Prints one line per include that does not name a path of src/; exits 1
# when there is any.
check() {
  local src=$1 bad=0 entry file target
  local pattern='^([^:]+):[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'
  while IFS= read -r entry; do
    [[ $entry =~ $pattern ]] || continue
    file=${BASH_REMATCH[1]#"$src"/}
    target=${BASH_REMATCH[3]}
    if [[ /$target/ == */../* ]]; then
      echo "$file: \"$target\" goes through \"..\"; name it from src/"
      bad=1
    elif [ "${BASH_REMATCH[2]}" = '"' ] && [[ $target != */* ]]; then
      echo "$file: \"$target\" is a bare name; name it from src/ (\"<folder>/$target\")"
      bad=1
    fi
  done < <(grep -rnHE '^[[:space:]]*#[[:space:]]*include' "$src" \
             --include='*.h' --include='*.cpp' --include='*.S' --include='*.inc' || true)
  return $bad
}

if [ "${1:-}" = --self-test ]; then
  top=$2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  plants=(
    'line/ring_watch.cpp|"../control/options.h"'
    'control/program.cpp|"settings.h"'
    'screen/detail/nested.h|<../../control/options.h>'
  )
  status=0
  for plant in "${plants[@]}"; do
    file=${plant%%|*}
    target=${plant#*|}
    rm -rf "$work/src"
    cp -r "$top/src" "$work/src"
    mkdir -p "$(dirname "$work/src/$file")"
    printf '#include %s\n' "$target" >>"$work/src/$file"
    if out=$(check "$work/src"); then
      echo "not caught: $file including $target"
      status=1
    else
      echo "caught: $out"
    fi
  done
  exit $status
fi

top=$1
check "$top/src"
echo "every include of src/ names a path from src/"
