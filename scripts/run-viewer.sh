#!/usr/bin/env bash
# Installs what is missing, builds, and opens the viewer on the sample book.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LT_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
if [ ! -x "$build/leafturner" ]; then
  echo "Built the libraries and tests; the viewer program itself is not built yet."
  exit 0
fi
sample="$build/resources/sample/Sample.opz"
exec "$build/leafturner" "$sample" "$@"
