#!/usr/bin/env bash
# What a closed pop-up leaves in memory (ARCH: x86 or x64), with memhost.exe:
# a 1 MB body of nested formatting (the parser makes about 3 million
# elements of it) takes hundreds of MB while it shows; once it has closed,
# its thread still standing, private bytes are within a few MB of the bare
# process's before the first call (the settings keep the body's text), on
# the main thread and on a worker thread. The control: while it showed, the
# pop-up did take that memory.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:-x86}
ql_attach_registered "$arch" memhost
memhost=$(ql_winpath "$(ql_tool "$arch" memhost)")
mb=$((1024 * 1024))

for where in main --thread; do
    line=$(QL_TIMEOUT=120 ql_wine "$arch" "$memhost" body 1000000 '--unit=<b><i><u><s><p>' $([ "$where" = main ] || echo --thread) |
        tr -d '\r' | grep '^private-bare=')
    bare=$(ql_field "$line" private-bare)
    shown=$(ql_field "$line" private-shown)
    closed=$(ql_field "$line" private-closed)
    ql_check "$where: the showing pop-up took $(((shown - bare) / mb)) MB (the control: more than 100)" \
        test $((shown - bare)) -gt $((100 * mb))
    ql_check "$where: once closed, $(((closed - bare) / mb)) MB above the bare process (at most 24)" \
        test $((closed - bare)) -le $((24 * mb))
done
ql_finish
