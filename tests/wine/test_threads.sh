#!/usr/bin/env bash
# A host that uses a thread per notification (harden.exe threads, one
# bitness: x86|x64), counted against a bare thread of the same host (one
# that enters and leaves COM and never touches the DLL):
# - threads that make the object and let it go, while the main thread
#   holds one (the DLL stays loaded), and while nothing else holds one (COM
#   loads and frees the DLL with each thread);
# - 200 threads one after the other, each showing a pop-up and closing it,
#   then 100 that end while their pop-up stands.
# The GDI objects of the process come back (where Wine publishes its GDI
# handle table: x64), its private bytes grow by no more than a few KB a
# thread beyond the bare thread's, no window is left, DllCanUnloadNow
# agrees that the DLL may go, and CoFreeUnusedLibrariesEx then unloads it.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach_registered "$arch" harden
harden=$(ql_winpath "$(ql_tool "$arch" harden)")
QL_TIMEOUT=200

# run NAME COUNT [OPTION...]: the figures line of one run.
run() {
    local name=$1 count=$2
    shift 2
    ql_wine "$arch" "$harden" threads "$count" "$@" | tr -d '\r' >"$QL_TMP/$name.out"
    grep '^shown=' "$QL_TMP/$name.out"
}
growth() { echo $(($(ql_field "$1" private-after) - $(ql_field "$1" private-before))); }

bare=$(run bare 200 --bare)
ql_expect_eq "baseline: every bare thread ran" 200 "$(ql_field "$bare" shown)"
ql_expect_eq "baseline: the DLL was never loaded" never-loaded "$(ql_field "$bare" unloaded)"
per_bare=$(($(growth "$bare") / 200))
# What a thread may keep beyond that (the platform's own per-thread data
# included); a leaked state and its pop-up were over 100 KB, a load and
# unload of the DLL 19 KB.
allowance=4096

for c in "object 200 --no-popup" "object-churn 100 --no-popup --no-hold" "closed 200" "standing 100 --standing"; do
    read -r name count options <<<"$c"
    line=$(run "$name" "$count" $options)
    ql_log "$name: $(tr '\t' ' ' <<<"$line")"
    ql_expect_eq "$name: every thread did its part" "$count" "$(ql_field "$line" shown)"
    ql_expect_eq "$name: no window is left" 0 "$(ql_field "$line" windows-after)"
    if [[ $options == *--no-hold* ]]; then
        ql_expect_eq "$name: COM freed the DLL with the threads" unloaded "$(ql_field "$line" can-unload)"
    else
        ql_expect_eq "$name: DllCanUnloadNow says the DLL may go" yes "$(ql_field "$line" can-unload)"
        ql_expect_eq "$name: CoFreeUnusedLibrariesEx then unloads it" yes "$(ql_field "$line" unloaded)"
    fi
    before=$(ql_field "$line" gdi-before)
    after=$(ql_field "$line" gdi-after)
    if [ "$before" -gt 0 ]; then
        ql_check "$name: GDI objects come back ($before before, $after after $count threads)" \
            test "$after" -le $((before + 4))
    else
        echo "skip $name: this bitness's GDI handle table cannot be read under Wine"
    fi
    per=$(($(growth "$line") / count))
    ql_check "$name: private bytes per thread ($per, bare thread $per_bare) within $allowance of the bare thread's" \
        test "$per" -le $((per_bare + allowance))
done
ql_finish
