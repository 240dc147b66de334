#!/usr/bin/env bash
# Configures and builds the tree into build/ (or $LT_BUILD_DIR). Extra
# arguments go to the CMake configure step (e.g. -DLT_SANITIZE=ON).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LT_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
