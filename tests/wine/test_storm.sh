#!/usr/bin/env bash
# Storm: four host processes (two of each bitness) call Popup 100 times
# each as fast as they can, dispatching what is queued between calls, with
# a 1 s display time (the last call of each 6 s). Once all calls are done
# and the corner is still: at most four tagged windows, none overlapping,
# one stack. When every pop-up has closed, each host's windows and GDI
# objects are back to what they were after a few warm-up pop-ups (USER
# objects are counted as the process's windows: Wine keeps no GetGuiResources
# counts; GDI objects from the process's handle table where it can be read,
# the 64-bit processes here). The platform's DC cache keeps the window DCs
# that were in use at once, more when paints nest under load: it may grow
# by a bounded amount, where a leak of one object per pop-up would show as
# a hundred; the other objects must come back.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
ql_motion_attach x86 x64
calls=${QL_STORM_CALLS:-100}
own_slack=8      # the component's fonts, bitmaps, brushes, memory DCs
cache_slack=48   # window DCs with their regions and surfaces

declare -A arch_of=([S1]=x86 [S2]=x64 [S3]=x86 [S4]=x64)
for name in S1 S2 S3 S4; do
    ql_host2 "$name" "${arch_of[$name]}" --header "storm $name" --warm 4 --gui --count "$calls" --time 1 \
        --last-time 6 --drain --pump 60000 --until-closed
done
for name in S1 S2 S3 S4; do
    for i in $(seq 1200); do grep -q '^popups-done' "$QL_TMP/$name.out.raw" 2>/dev/null && break; sleep 0.05; done
    ql_check "storm $name: all $calls calls returned" grep -q '^popups-done' "$QL_TMP/$name.out.raw"
done

settled=$(ql_probe x86 wait 1 15000 --title "Vyr Popup" --topmost --stable 500)
ql_check "storm: the corner settles" test $? -eq 0
tagged=$(ql_probe x86 list --all --title "Vyr Popup" | grep -c .)
ql_log "storm: $tagged tagged windows after settling"
ql_check "storm: at most four tagged windows ($tagged)" test "$tagged" -le 4 -a "$tagged" -ge 1
ql_expect_eq "storm: no overlaps" 0 "$(ql_field "$(ql_probe2 x86 overlaps --title "Vyr Popup")" overlaps)"
windows=$(printf '%s\n' "$settled" | grep . | sort -t$'\t' -k2,2)
ql_check_one_stack "storm: the settled pop-ups"

for name in S1 S2 S3 S4; do
    ql_host2_wait "$name"
    out=$QL_TMP/$name.out
    ql_expect_eq "storm $name: exit status (every call succeeded)" 0 "$QL_BG_RC"
    ql_check "storm $name: its pop-ups all closed" grep -qx closed "$out"
    start=$(grep '^gui-start' "$out")
    end=$(grep '^gui-end' "$out")
    ql_log "storm $name (${arch_of[$name]}): start ${start#gui-start } / end ${end#gui-end }"
    ql_expect_eq "storm $name: windows of the process back to the start" \
        "$(ql_field "${start#gui-start }" windows)" "$(ql_field "${end#gui-end }" windows)"
    own0=$(ql_field "${start#gui-start }" gdiown)
    own1=$(ql_field "${end#gui-end }" gdiown)
    cache0=$(ql_field "${start#gui-start }" gdicache)
    cache1=$(ql_field "${end#gui-end }" gdicache)
    if [ "$own0" -ge 0 ]; then
        ql_check "storm $name: GDI objects back near the start ($own0 -> $own1, slack $own_slack)" \
            test "$own1" -le $((own0 + own_slack))
        ql_check "storm $name: the DC cache grew by a bounded amount ($cache0 -> $cache1, slack $cache_slack)" \
            test "$cache1" -le $((cache0 + cache_slack))
    else
        echo "note storm $name: no GDI handle table in this process; GDI objects not counted"
    fi
done
ql_expect_eq "storm: no tagged window is left" "" "$(ql_probe x86 list --all --title "Vyr Popup")"

ql_finish
