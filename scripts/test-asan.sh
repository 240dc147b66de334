#!/usr/bin/env bash
# Builds the page and markup tests and the fuzz entry points with
# AddressSanitizer, LeakSanitizer and UBSan into build-asan/ (or
# $LT_ASAN_BUILD_DIR) and runs each test program once under the same display
# and D-Bus wrapper as the suite, then the fuzz tests (seeds and the
# fixed-seed mutation run). Any sanitizer error, any leak (beyond
# .ci/lsan.supp) or any failing test fails the script. Extra arguments go to
# the CMake configure step.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LT_ASAN_BUILD_DIR:-$here/build-asan}

# -O1 and line tables only: quicker to build, still readable reports.
cmake -S "$here" -B "$build" -G Ninja -DLT_SANITIZE=ON -DLT_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "$@" >/dev/null
programs=(test_viewer_pages)
if compgen -G "$here/tests/viewer/pages/*_guitest.cpp" >/dev/null; then
  programs+=(test_viewer_pages_gui)
fi
if compgen -G "$here/tests/viewer/markup/*_test.cpp" >/dev/null; then
  programs+=(test_viewer_markup)
fi
fuzzers=()
for src in "$here"/tests/fuzz/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" _fuzz.cpp)
  fuzzers+=("fuzz_$name")
done
cmake --build "$build" -j "$(nproc)" --target "${programs[@]}" "${fuzzers[@]}"

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$here/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for program in "${programs[@]}"; do
  echo "== $program under AddressSanitizer and LeakSanitizer"
  bash "$here/scripts/with-display.sh" "$build/tests/$program" --gtest_brief=1
done
if [ ${#fuzzers[@]} -gt 0 ]; then
  echo "== fuzz entry points under AddressSanitizer and UBSan"
  ctest --test-dir "$build" -L fuzz --output-on-failure
fi
