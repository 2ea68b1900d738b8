#!/usr/bin/env bash
# A host that uses a thread per notification (harden.exe threads, one
# bitness: x86|x64): 200 threads one after the other, each showing a
# pop-up and closing it, then 100 that end while their pop-up stands. The
# GDI objects of the process come back (where Wine publishes its GDI
# handle table: x64), its private bytes grow by no more than a few KB a
# thread beyond what a thread that only creates the object costs, no
# window is left, and DllCanUnloadNow agrees that the DLL may go.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach_registered "$arch" harden
harden=$(ql_winpath "$(ql_tool "$arch" harden)")
QL_TIMEOUT=200

# run NAME COUNT [OPTION]: the figures line of one run.
run() {
    local name=$1 count=$2
    shift 2
    ql_wine "$arch" "$harden" threads "$count" "$@" | tr -d '\r' >"$QL_TMP/$name.out"
    grep '^shown=' "$QL_TMP/$name.out"
}
growth() { echo $(($(ql_field "$1" private-after) - $(ql_field "$1" private-before))); }

bare=$(run bare 200 --no-popup)
ql_expect_eq "baseline: every thread made its object" 200 "$(ql_field "$bare" shown)"
per_bare=$(($(growth "$bare") / 200))
# What a thread may keep beyond that (the platform's own per-thread data
# included); a leaked state and its pop-up were over 100 KB.
allowance=4096

for c in "closed 200" "standing 100 --standing"; do
    read -r name count option <<<"$c"
    line=$(run "$name" "$count" $option)
    ql_expect_eq "$name: every thread showed its pop-up" "$count" "$(ql_field "$line" shown)"
    ql_expect_eq "$name: no window is left" 0 "$(ql_field "$line" windows-after)"
    ql_expect_eq "$name: DllCanUnloadNow says the DLL may go" yes "$(ql_field "$line" can-unload)"
    before=$(ql_field "$line" gdi-before)
    after=$(ql_field "$line" gdi-after)
    if [ "$before" -gt 0 ]; then
        ql_check "$name: GDI objects come back ($before before, $after after $count threads)" \
            test "$after" -le $((before + 4))
    else
        echo "skip $name: this bitness's GDI handle table cannot be read under Wine"
    fi
    per=$(($(growth "$line") / count))
    ql_check "$name: private bytes per thread ($per, baseline $per_bare) within $allowance of the baseline" \
        test "$per" -le $((per_bare + allowance))
done
ql_finish
