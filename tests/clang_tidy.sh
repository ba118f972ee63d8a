#!/usr/bin/env bash
# clang-tidy over every core source, with the checks of .clang-tidy as errors.
set -euo pipefail
top=$1
build=$2
command -v clang-tidy >/dev/null || { echo "clang-tidy is not installed"; exit 1; }
out=$(ls "$top"/src/{control,line,screen,exit}/*.cpp |
      xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>&1) || { echo "$out"; exit 1; }
echo "clang-tidy: core is clean"
