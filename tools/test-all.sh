#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks (when run as root), then
# configures, builds and runs every test: the default build and the
# sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake g++-multilib libgtest-dev libncurses-dev
          python3 python3-pyte tmux strace dosbox clang clang-tidy libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "missing packages (install them as root): ${missing[*]}" >&2
    exit 1
  fi
fi

for preset in default sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The fuzz targets (clang, libFuzzer): about 60 s each, all at once.
cmake --preset fuzz && cmake --build --preset fuzz && bash fuzz/run.sh 60
