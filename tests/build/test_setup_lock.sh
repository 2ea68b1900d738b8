#!/usr/bin/env bash
# make setup while another apt or dpkg process holds apt's lock: it says
# that it waits, tries again and succeeds once the lock is free, and it
# passes apt a lock timeout; any other apt failure still ends it at once.
# apt-get, dpkg, dpkg-query and sudo are stand-ins on PATH: nothing is
# installed.
set -uo pipefail
src=${QL_SOURCE_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bin=$tmp/bin
mkdir -p "$bin"
# Every package is missing, i386 is known, npm does nothing.
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$bin/npm"
printf '#!/bin/sh\necho i386\n' >"$bin/dpkg"
printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
# apt-get: refuses with the lock message while $tmp/locked counts down,
# or fails otherwise when $tmp/broken exists; logs each call.
cat >"$bin/apt-get" <<STUB
#!/bin/bash
echo "\$*" >>"$tmp/calls"
if [ -f "$tmp/broken" ]; then echo "E: Unable to locate package nonsense" >&2; exit 100; fi
n=\$(cat "$tmp/locked" 2>/dev/null || echo 0)
if [ "\$n" -gt 0 ]; then
    echo \$((n - 1)) >"$tmp/locked"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
exit 0
STUB
chmod +x "$bin"/*
run_setup() { PATH="$bin:/usr/bin:/bin" QL_APT_RETRY_SECONDS=1 bash "$src/tools/setup.sh" >"$tmp/out" 2>&1; }
failures=0
check() { if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi; }

echo 2 >"$tmp/locked"
run_setup
check "locked twice: setup ends well ($(tail -c 300 "$tmp/out" | tr '\n' ' '))" test $? -eq 0
check "it says that it waits for the other process" grep -q "another apt or dpkg process holds the lock; waiting" "$tmp/out"
check "apt-get update was tried until the lock was free" test "$(grep -cE '^-o DPkg::Lock::Timeout=[0-9]+ update' "$tmp/calls")" -eq 3
check "the install ran afterwards, with a lock timeout" grep -qE '^-o DPkg::Lock::Timeout=[0-9]+ install' "$tmp/calls"

: >"$tmp/calls"
touch "$tmp/broken"
run_setup
check "another apt failure ends setup at once" test $? -ne 0
check "without waiting" bash -c '! grep -q waiting "$1" && test "$(wc -l <"$2")" -eq 1' _ "$tmp/out" "$tmp/calls"
[ "$failures" -eq 0 ] || exit 1
