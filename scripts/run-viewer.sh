#!/usr/bin/env bash
# Installs what is missing, builds, and opens the viewer on the sample book.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${LT_BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
sample="$build/resources/sample/Sample.opz"
exec "$build/leafturner" "$sample" "$@"
