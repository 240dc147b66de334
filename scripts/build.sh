#!/usr/bin/env bash
# Configures and builds the tree into build/ (or $LT_BUILD_DIR). Extra
# arguments go to the CMake configure step (e.g. -DLT_SANITIZE=ON), as do the
# words of $LT_CONFIGURE_ARGS. Uses ccache when it is installed; LT_JOBS caps
# the parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LT_BUILD_DIR:-$here/build}
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$here")}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# LT_CONFIGURE_ARGS: more configure options, separated by spaces (CI's).
read -ra extra <<<"${LT_CONFIGURE_ARGS:-}"
cmake -S "$here" -B "$build" -G Ninja "${launcher[@]}" "${extra[@]}" "$@" >/dev/null
cmake --build "$build" -j "${LT_JOBS:-$(nproc)}"
