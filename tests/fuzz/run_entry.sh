#!/usr/bin/env bash
# Runs a fuzz entry point (the command follows) with a temporary folder of its
# own, and fails when the entry fails or leaves anything in that folder: a
# long fuzz run must not fill the machine's temporary folder.
set -u
tmp=$(mktemp -d)
TMPDIR=$tmp "$@"
status=$?
left=$(find "$tmp" -mindepth 1 -maxdepth 1)
rm -rf "$tmp"
if [ -n "$left" ]; then
  echo "the entry left in its temporary folder:"
  echo "$left"
  exit 1
fi
exit $status
