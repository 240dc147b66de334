#!/usr/bin/env bash
# Builds everything but the benchmarks with AddressSanitizer, LeakSanitizer and
# UBSan into build-asan/ (or $LT_ASAN_BUILD_DIR) and runs every test that does
# not measure wall-clock time (ctest -LE timing, the fuzz tests included) under
# the same display and D-Bus wrapper as the suite. The first sanitizer report
# ends the test program, so any report, any leak (beyond the system-library
# leaks listed in .ci/lsan.supp) or any failing test fails the script. Extra
# arguments go to ctest; LT_JOBS caps the parallel jobs (under four, half of
# the display tests run: see below).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export LT_BUILD_DIR=${LT_ASAN_BUILD_DIR:-$here/build-asan}

# The build runs some of its programs (the sample book's maker) under the
# same options.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$here/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/.ci/ubsan.supp"
# -O1 and line tables only: quicker to build, still readable reports.
bash "$here/scripts/build.sh" -DLT_SANITIZE=ON -DLT_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
cd "$LT_BUILD_DIR"
start=$(date +%s)
status=0
jobs=${LT_JOBS:-$(nproc)}
if [ "$jobs" -ge 4 ] || [ -n "${LT_ASAN_ALL:-}" ]; then
  bash "$here/scripts/with-display.sh" ctest --output-on-failure -LE timing -j "$jobs" "$@" ||
    status=$?
else
  # Under four cores the whole pass does not fit CI's time: every test
  # without a display, and every second one of those with a display, by
  # test number, starting from the first or the second on alternate days,
  # so that two days' runs cover them all. LT_ASAN_ALL=1 runs them all.
  half=$((1 + $(date +%s) / 86400 % 2))
  echo "Sanitizer run on $jobs cores: the display tests from number $half, every second one"
  bash "$here/scripts/with-display.sh" ctest --output-on-failure -LE 'timing|gui' -j "$jobs" \
    "$@" || status=$?
  bash "$here/scripts/with-display.sh" ctest --output-on-failure -L gui -LE timing \
    -I "$half,,2" -j "$jobs" "$@" || status=$?
fi
echo "Sanitizer run: $(($(date +%s) - start)) s"
exit $status
