#!/usr/bin/env bash
# Installs the Debian packages listed in .ci/packages.txt, and those named on
# the command line, that are not installed yet.
#
# While another apt or dpkg holds the package locks, apt-get is tried again
# every LT_APT_RETRY_SECONDS (5) for up to LT_APT_WAIT_SECONDS (1800); apt's
# own wait (DPkg::Lock::Timeout) covers only the install's lock, not the
# lists' that an update takes. LT_APT_GET names another apt-get and
# LT_PACKAGE_LIST another list (tests).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mapfile -t pkgs < <(grep -v '^\s*#' "${LT_PACKAGE_LIST:-$here/.ci/packages.txt}" | sed '/^\s*$/d')
pkgs+=("$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "All ${#pkgs[@]} packages are installed."
  exit 0
fi
apt_cmd=("${LT_APT_GET:-apt-get}")
[ "$(id -u)" -eq 0 ] || apt_cmd=(sudo "${apt_cmd[@]}")
export DEBIAN_FRONTEND=noninteractive

# apt-get with the arguments, tried again while a lock is held elsewhere.
apt_waiting() {
  local deadline=$((SECONDS + ${LT_APT_WAIT_SECONDS:-1800})) out status
  while :; do
    status=0
    out=$("${apt_cmd[@]}" -o DPkg::Lock::Timeout=60 "$@" 2>&1) || status=$?
    [ -n "$out" ] && printf '%s\n' "$out"
    [ $status -eq 0 ] && return 0
    if ! grep -qE 'Could not get lock|Unable to (lock|acquire)' <<<"$out" ||
      [ $SECONDS -ge "$deadline" ]; then
      return $status
    fi
    echo "install-deps: another package manager holds the lock; trying again" >&2
    sleep "${LT_APT_RETRY_SECONDS:-5}"
  done
}
apt_waiting update -qq
apt_waiting install -y -qq --no-install-recommends "${missing[@]}"
