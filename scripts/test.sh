#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite under a
# virtual X display and a private D-Bus session. Extra arguments go to ctest;
# LT_JOBS caps the parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LT_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"

cd "$build"
bash "$here/scripts/with-display.sh" ctest --output-on-failure -j "${LT_JOBS:-$(nproc)}" "$@"
