#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite under a
# virtual X display and a private D-Bus session. Extra arguments go to ctest;
# LT_JOBS caps the parallel jobs; LT_SKIP_BUILD=1 runs the tests of the build
# as it is (CI builds in a stage of its own).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LT_BUILD_DIR:-$here/build}
if [ -z "${LT_SKIP_BUILD:-}" ]; then
  bash "$here/scripts/install-deps.sh"
  bash "$here/scripts/build.sh"
fi

cd "$build"
bash "$here/scripts/with-display.sh" ctest --output-on-failure -j "${LT_JOBS:-$(nproc)}" "$@"
