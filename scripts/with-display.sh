#!/usr/bin/env bash
# Runs a command with a fresh temporary HOME and XDG_RUNTIME_DIR, under a
# virtual X display and a private D-Bus session unless both are there already.
# The command's exit status is this script's.
set -euo pipefail
scratch=$(mktemp -d /tmp/lt-run-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1

if [ -n "${DISPLAY:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  "$@"
else
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
fi
