#!/usr/bin/env bash
# What a closed pop-up leaves in memory (ARCH: x86 or x64), with memhost.exe:
# a 1 MB body of 200,000 nested blocks takes tens of MB while it shows
# (more than twice as much before its storage came in pages of its own,
# which the heap kept after it closed); once it has closed,
# its thread still standing, private bytes are within a few MB of the bare
# process's before the first call (the settings keep the body's text), on
# the main thread and on a worker thread. The control: while it showed, the
# pop-up did take that memory.
# A 35 MB body of nested blocks, more than the 32-bit DLL could ever hold
# whole, shows cut without an error box: the pop-up takes at most 256 MB
# beside its settings' copy of the text (70 MB), and gives it back.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:-x86}
ql_attach_registered "$arch" memhost
memhost=$(ql_winpath "$(ql_tool "$arch" memhost)")
mb=$((1024 * 1024))

for where in main --thread; do
    line=$(QL_TIMEOUT=120 ql_wine "$arch" "$memhost" body 1000000 $([ "$where" = main ] || echo --thread) |
        tr -d '\r' | grep '^private-bare=')
    bare=$(ql_field "$line" private-bare)
    shown=$(ql_field "$line" private-shown)
    closed=$(ql_field "$line" private-closed)
    ql_check "$where: the showing pop-up took $(((shown - bare) / mb)) MB (the control: more than 40)" \
        test $((shown - bare)) -gt $((40 * mb))
    ql_check "$where: once closed, $(((closed - bare) / mb)) MB above the bare process (at most 24)" \
        test $((closed - bare)) -le $((24 * mb))
done
for where in main --thread; do
    line=$(QL_TIMEOUT=120 ql_wine "$arch" "$memhost" body 35000000 $([ "$where" = main ] || echo --thread) |
        tr -d '\r' | grep '^private-bare=')
    bare=$(ql_field "$line" private-bare)
    shown=$(ql_field "$line" private-shown)
    closed=$(ql_field "$line" private-closed)
    ql_check "35 MB, $where: a reading was taken" test -n "$shown"
    ql_expect_eq "35 MB, $where: no error box" 0 "$(ql_field "$line" error-box)"
    ql_check "35 MB, $where: showing, $(((shown - bare) / mb)) MB above the bare process (at most 70 + 256)" \
        test $((shown - bare)) -le $(((70 + 256) * mb))
    ql_check "35 MB, $where: once closed, $(((closed - bare) / mb)) MB above the bare process (at most 70 + 24)" \
        test $((closed - bare)) -le $(((70 + 24) * mb))
done
ql_finish
