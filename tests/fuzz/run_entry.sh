#!/usr/bin/env bash
# Runs a fuzz entry point with a temporary folder of its own, and fails when
# the entry fails or leaves anything in that folder: a long fuzz run must not
# fill the machine's temporary folder.
#
#   run_entry.sh [--libfuzzer] PROGRAM SEED_FOLDER... --mutate=N --seconds=S
#
# The plain driver takes the arguments as they are. A libFuzzer build's
# program (--libfuzzer) takes its own flags: the run is bounded by N inputs
# and S seconds from a fixed seed, and the inputs it finds go to a scratch
# folder removed afterwards, never into the seed folders.
set -u
libfuzzer=
if [ "${1:-}" = --libfuzzer ]; then
  libfuzzer=1
  shift
fi
program=$1
shift
tmp=$(mktemp -d)
scratch=
cleanup() {
  rm -rf "$tmp"
  [ -n "$scratch" ] && rm -rf "$scratch"
}
trap cleanup EXIT
args=("$@")
if [ -n "$libfuzzer" ]; then
  scratch=$(mktemp -d)
  runs=20000 seconds=60 folders=()
  for a in "$@"; do
    case $a in
      --mutate=*) runs=${a#--mutate=} ;;
      --seconds=*) seconds=${a#--seconds=} ;;
      *) folders+=("$a") ;;
    esac
  done
  # libFuzzer writes what it finds into its first folder: the scratch one.
  args=(-runs="$runs" -max_total_time="$seconds" -seed=20261214 -timeout=90
    -rss_limit_mb=4096 -max_len=65536 "$scratch" "${folders[@]}")
fi
TMPDIR=$tmp "$program" "${args[@]}"
status=$?
left=$(find "$tmp" -mindepth 1 -maxdepth 1)
if [ -n "$left" ]; then
  echo "the entry left in its temporary folder:"
  echo "$left"
  exit 1
fi
exit $status
