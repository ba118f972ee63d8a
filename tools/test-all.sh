#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks (when run as root), then
# configures, builds and runs every test: the default build and the
# sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake g++-multilib libgtest-dev libncurses-dev
          python3 python3-pyte tmux strace dosbox xvfb xdotool clang clang-tidy libclang-rt-dev
          systemd groff-base logrotate librsvg2-bin iaxmodem)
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

# Configure, build and test (CMakePresets.json): every test of the default
# build, then of the sanitizer build.
cmake --workflow --preset default
cmake --workflow --preset sanitize

# The fuzz targets (clang, libFuzzer): about 60 s each, all at once.
cmake --workflow --preset fuzz
bash fuzz/run.sh 60
