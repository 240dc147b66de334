#!/usr/bin/env bash
# Builds the library manager's tests with ThreadSanitizer into build-tsan/ (or
# $LT_TSAN_BUILD_DIR) and runs them: the subscription check, the downloads
# and the cover fetches run on their own threads while the main thread goes
# on changing the library. Any report fails the script. Extra arguments go to
# the test program (e.g. --gtest_filter=...); LT_JOBS caps the build's jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LT_TSAN_BUILD_DIR:-$here/build-tsan}
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$here")}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$build" -G Ninja "${launcher[@]}" -DLT_SANITIZE_THREAD=ON \
  -DLT_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
cmake --build "$build" -j "${LT_JOBS:-$(nproc)}" --target test_library
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:suppressions=$here/.ci/tsan.supp"
start=$(date +%s)
status=0
bash "$here/scripts/with-display.sh" "$build/tests/test_library" "$@" || status=$?
echo "Thread sanitizer run: $(($(date +%s) - start)) s"
exit $status
