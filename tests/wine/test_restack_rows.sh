#!/usr/bin/env bash
# After each change that can move a slot, real processes re-stack within
# the limit (200 ms: two ticks of 100 ms): a pop-up opens or closes in
# another process, a host dies, a window of another program appears or is
# retitled with the tag, another program moves or resizes a tagged window,
# the work area changes. The times are printed.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
ql_motion_attach x86 x64
limit=${QL_RESTACK_LIMIT_MS:-200}
tag_newest="$(printf '%80s' '')Vyr Popup2099-01-01 00:00:00.00000"

row() {  # row WHAT OUTPUT
    local moved
    moved=$(ql_field "$2" moved_ms)
    ql_log "$1: $(tr '\t' ' ' <<<"$2")"
    ql_check "$1: re-stacked in ${moved:--1} ms (limit $limit)" test "${moved:--1}" -ge 0 -a "${moved:--1}" -le "$limit"
}
top_of() { ql_field "$1" top; }
hwnd_of() { ql_field "$1" hwnd; }
# line_of HWND: the probe's line of that window now.
line_of() { ql_probe x86 list --all --title "Vyr Popup" | grep -P "^hwnd=$1\t"; }

declare -A arch_of=([A]=x86 [B]=x64 [C]=x86 [D]=x64)
k=0
for name in A B C; do
    k=$((k + 1))
    ql_host2 "$name" "${arch_of[$name]}" --time 0 --pump 60000 --until-closed
    ql_settle "$k"
done
a=$(ql_nth 1)
b=$(ql_nth 2)
c=$(ql_nth 3)

# 1. A pop-up opens in another process: the others put it into its slot.
ql_bg "$QL_TMP/open.out" x86 "$(ql_winpath "$(ql_tool x86 probe2)")" restack await 10000 --mover 0 \
    --top $(($(top_of "$c") - 82))
open_bg=$QL_BG_PID
for i in $(seq 200); do grep -q '^watching' "$QL_TMP/open.out.raw" 2>/dev/null && break; sleep 0.05; done
ql_host2 D "${arch_of[D]}" --time 0 --pump 60000 --until-closed
QL_BG_PID=$open_bg
ql_bg_wait "$QL_TMP/open.out"
row "a pop-up opens in another process" "$(grep '^acted' "$QL_TMP/open.out")"
ql_settle 4
d=$(ql_nth 4)

# 2. A pop-up of another process closes: the ones above drop.
row "a pop-up of another process closes" "$(ql_probe2 x86 gap close "$(hwnd_of "$b")" 5000 --mover "$(hwnd_of "$c")" \
    --top "$(top_of "$b")" --gone "$(hwnd_of "$b")")"
ql_host2_wait B

# 3. A host dies: C's process is killed, D drops into its slot.
row "a host dies" "$(ql_probe2 x86 restack kill "$(ql_host2_pid C)" 5000 --mover "$(hwnd_of "$d")" --top "$(top_of "$b")")"
ql_host2_wait C
d=$(line_of "$(hwnd_of "$d")")

# 4. A window of another program appears with the tag (the newest).
row "a window of another program appears with the tag" \
    "$(ql_probe2 x86 restack tagged "$tag_newest" 5 5 5000 --mover 0 --top $(($(top_of "$d") - 82)))"

# 5. A window of another program is retitled with the tag (50 high).
ql_bg "$QL_TMP/holder.out" x86 "$(ql_winpath "$(ql_tool x86 probe2)")" hold 60 --title "Untitled - plain"
holder_bg=$QL_BG_PID
for i in $(seq 200); do grep -q '^ready' "$QL_TMP/holder.out.raw" 2>/dev/null && break; sleep 0.05; done
plain=$(sed -n 's/^held=//p' "$QL_TMP/holder.out.raw" | tr -d '\r' | head -n1)
row "a window of another program is retitled with the tag" \
    "$(ql_probe2 x86 restack retitle "$plain" "$tag_newest" 5000 --mover "$plain" --top $(($(top_of "$d") - 50)) \
        --height 50)"
ql_probe2 x86 stop >/dev/null
QL_BG_PID=$holder_bg
ql_bg_wait "$QL_TMP/holder.out"

# 6. Another program moves a tagged window away; 7. it resizes one.
row "another program moves a tagged window" \
    "$(ql_probe2 x86 restack move "$(hwnd_of "$d")" 200 200 344 82 5000 --mover "$(hwnd_of "$d")" --top "$(top_of "$d")")"
row "another program resizes a tagged window" \
    "$(ql_probe2 x86 restack move "$(hwnd_of "$d")" "$(ql_field "$d" left)" "$(top_of "$d")" 344 120 5000 \
        --mover "$(hwnd_of "$d")" --top $(($(top_of "$a") - 120)) --height 120)"
ql_close_all_popups x86
for name in A D; do ql_host2_wait "$name"; done

# 8. The work area changes. Wine keeps a work area per process, so one
# process holds the stack here and changes its own.
ql_host2 E x86 --count 2 --time 0 --work-area-after 2500 40 --pump 20000 --until-closed
ql_settle 2
newest=$(ql_nth 2)
seen=$(ql_probe2 x86 restack none 10000 --mover "$(hwnd_of "$newest")" --top $(($(top_of "$newest") - 40)))
changed=$(ql_host2_line E '^work-area-changed-at-ms=' | cut -d= -f2)
reached=$(ql_field "$seen" reached_at_ms)
row "the work area changes" "moved_ms=$((reached >= 0 ? reached - ${changed:-0} : -1))"
ql_close_all_popups x86
ql_host2_wait E

ql_finish
