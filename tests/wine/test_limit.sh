#!/usr/bin/env bash
# Thirty-two threads of one host call Popup at the same moment (harden.exe
# burst, each thread's object made beforehand). A second process samples
# the visible tagged windows every 2 ms throughout: never more than four
# are visible, not even for one sample. The control: the sampler does see
# a full corner of four, and every thread's pop-up is gone by the end (each
# closed on time or was told to close). Both bitnesses.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
ql_motion_attach x86 x64
ql_require_dll x86 harden
ql_require_dll x64 harden
probe2=$(ql_winpath "$(ql_tool x86 probe2)")
threads=${QL_BURST_THREADS:-32}

for arch in x86 x64; do
    ql_bg "$QL_TMP/sampler$arch" x86 "$probe2" visible-most 20000 --title "Vyr Popup"
    sampler=$QL_BG_PID
    for i in $(seq 200); do grep -q '^sampling' "$QL_TMP/sampler$arch.raw" 2>/dev/null && break; sleep 0.05; done
    burst=$(ql_wine "$arch" "$(ql_winpath "$(ql_tool "$arch" harden)")" burst "$threads" 2 | tr -d '\r' | grep '^burst-')
    QL_BG_PID=$sampler
    ql_bg_wait "$QL_TMP/sampler$arch"
    seen=$(grep '^samples=' "$QL_TMP/sampler$arch")
    ql_log "$arch: $burst; sampler: $(tr '\t' ' ' <<<"$seen")"
    ql_expect_eq "$arch: every thread called Popup" "$threads" "$(ql_field "$burst" burst-called)"
    ql_expect_eq "$arch: every pop-up is gone by the end" 0 "$(ql_field "$burst" burst-left)"
    ql_check "$arch: the sampler ran ($(ql_field "$seen" samples) samples)" test "$(ql_field "$seen" samples)" -gt 100
    ql_expect_eq "$arch control: the sampler saw a full corner" 4 "$(ql_field "$seen" most)"
    ql_expect_eq "$arch: no sample saw more than four" 0 "$(ql_field "$seen" over_four)"
done
ql_finish
