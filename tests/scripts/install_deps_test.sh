#!/usr/bin/env bash
# scripts/install-deps.sh against a stand-in apt-get that reports the package
# lock held for its first calls: the script waits while the lock is held,
# gives up when it is held past the wait, and reports any other failure at
# once. Runs as root only (the script calls apt-get through sudo otherwise).
set -uo pipefail
[ "$(id -u)" -eq 0 ] || exit 77
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: each call is logged; the first $LOCKED calls fail as apt
# does when another apt holds the lock; FAIL makes every call fail otherwise.
cat >"$work/apt-get" <<'STANDIN'
#!/usr/bin/env bash
echo "$*" >>"$LOG"
calls=$(wc -l <"$LOG")
if [ "$calls" -le "$LOCKED" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
  exit 100
fi
if [ -n "${FAIL:-}" ]; then
  echo "E: Unable to locate package lt-no-such-package" >&2
  exit 100
fi
exit 0
STANDIN
chmod +x "$work/apt-get"

: >"$work/packages.txt"
failures=0
# name, calls held locked, FAIL, wait in seconds, expected status, expected
# calls (- for any)
while read -r name locked fail wait status calls; do
  log="$work/$name.log"
  : >"$log"
  [ "$fail" = - ] && fail=
  LOG=$log LOCKED=$locked FAIL=$fail LT_APT_GET="$work/apt-get" LT_PACKAGE_LIST="$work/packages.txt" \
    LT_APT_WAIT_SECONDS=$wait \
    LT_APT_RETRY_SECONDS=0.1 bash "$here/scripts/install-deps.sh" lt-no-such-package \
    >"$work/$name.out" 2>&1
  got=$?
  made=$(wc -l <"$log")
  if [ "$got" -ne "$status" ] || { [ "$calls" != - ] && [ "$made" -ne "$calls" ]; }; then
    echo "FAIL $name: status $got (want $status), $made apt-get calls (want $calls)"
    cat "$work/$name.out"
    failures=$((failures + 1))
  fi
done <<'CASES'
free 0 - 60 0 2
held_then_freed 3 - 60 0 5
held_past_the_wait 1000 - 2 100 -
other_failure 0 yes 60 100 1
CASES
# Held past the wait: some tries, then the lock's failure.
[ "$(wc -l <"$work/held_past_the_wait.log")" -ge 2 ] ||
  { echo "FAIL held_past_the_wait: tried only once"; failures=$((failures + 1)); }
exit $((failures > 0))
