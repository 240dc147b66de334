#!/usr/bin/env bash
# Coverage-guided run of one fuzz entry point (tests/fuzz/<TARGET>_fuzz.cpp)
# with libFuzzer, AddressSanitizer and UBSan:
#
#   bash scripts/fuzz.sh TARGET [MINUTES]     (default 10 minutes)
#   bash scripts/fuzz.sh --list               (the entry points)
#
# Installs clang 16 and its runtime from Debian's packages when missing,
# builds the entry point into build-fuzz/ (or $LT_FUZZ_BUILD_DIR) and runs it
# on its seeds. Inputs that raise coverage are kept in the scratch corpus
# build-fuzz/corpus/TARGET/, which later runs start from; a crash is written
# to build-fuzz/crashes/TARGET/. To make a found input a seed, see
# tests/fuzz/README.md. LT_JOBS caps the build's jobs (default: every core). Inputs are at most
# LT_FUZZ_MAX_LEN bytes (64 KiB; larger seeds are cut there): long inputs slow
# every step of the run. Extra libFuzzer options can follow the minutes
# (e.g. -jobs=4 -workers=4 or another -max_len). Another apt holding the
# package lock is waited for.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LT_FUZZ_BUILD_DIR:-$here/build-fuzz}

if [ "${1:-}" = "--list" ]; then
  for f in "$here"/tests/fuzz/*_fuzz.cpp; do basename "$f" _fuzz.cpp; done
  exit 0
fi
if [ $# -lt 1 ] || [ ! -f "$here/tests/fuzz/$1_fuzz.cpp" ]; then
  echo "usage: $0 TARGET [MINUTES] [libFuzzer options...]; targets: $0 --list" >&2
  exit 2
fi
target=$1
minutes=${2:-10}
shift $(($# < 2 ? $# : 2))
# libFuzzer takes a time limit of 0 as none: a run lasts one minute at least.
case $minutes in '' | *[!0-9]* | 0 | 0*)
  echo "MINUTES must be a whole number of 1 or more" >&2
  exit 2
  ;;
esac

# The project's packages and clang 16 (clang 14 lacks std::source_location).
bash "$here/scripts/install-deps.sh" clang-16 libclang-rt-16-dev

# The seed makers run under the sanitizers at build time too.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:allocator_may_return_null=1
export LSAN_OPTIONS="suppressions=$here/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/.ci/ubsan.supp"
# Readable reports: the runtime does not look for the symbolizer on PATH.
if symbolizer=$(command -v llvm-symbolizer); then export ASAN_SYMBOLIZER_PATH=$symbolizer; fi
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$here")}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang-16 CXX=clang++-16 cmake -S "$here" -B "$build" -G Ninja "${launcher[@]}" \
  -DLT_FUZZ=ON -DLT_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
# The entry point, and the seeds some entry points make at build time.
targets=("fuzz_$target")
seeds_from=$target
case $target in pdf_page | pdf_preview) seeds_from=pdf_item ;; esac
if cmake --build "$build" --target help | grep -q "^${seeds_from}_fuzz_seeds:"; then
  targets+=("${seeds_from}_fuzz_seeds")
fi
cmake --build "$build" -j "${LT_JOBS:-$(nproc)}" --target "${targets[@]}"

corpus=$build/corpus/$target
crashes=$build/crashes/$target
mkdir -p "$corpus" "$crashes"
dirs=("$corpus")
for d in "$here/tests/fuzz/seeds/$target" "$build/tests/fuzz/seeds/$seeds_from"; do
  [ -d "$d" ] && dirs+=("$d")
done

# A PDF entry waits for the checking helper, up to its time limit (20 s) per
# check and two checks per input, longer on a loaded machine: only a wait
# beyond that is a hang.
timeout=30
case $target in pdf_*) timeout=90 ;; esac
# The entry's files (a PDF input, a fresh home) go to a temporary folder of
# the run's own, removed however the run ends: a crash leaves nothing behind
# but its input in the crashes folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$crashes"
TMPDIR=$scratch "$build/tests/fuzz/fuzz_$target" -max_total_time=$((minutes * 60)) \
  -timeout=$timeout -rss_limit_mb=4096 -max_len="${LT_FUZZ_MAX_LEN:-65536}" \
  -artifact_prefix="$crashes/" -print_final_stats=1 "$@" "${dirs[@]}"
