#!/usr/bin/env bash
# A window of another program whose title only begins with the mark (an
# editor of "Vyr Popup plan.txt") takes no part in the stack: while a real
# pop-up of another process rises and stands, it is neither moved nor made
# top-most, and the pop-up stands alone in the bottom slot. The control: a
# window of the same program titled with a real tag, in the same place, is
# moved into the bottom slot and the pop-up stands on it.
# A pop-up asked to be larger than the screen (quenlow-popup --width 10000
# --height 10000 --time 0) fits the work area, and a click on its close
# image closes it: the program then ends. Both bitnesses.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
ql_motion_attach x86 x64
probe2=$(ql_winpath "$(ql_tool x86 probe2)")
older_tag="$(printf '%80s' '')Vyr Popup2000-01-01 00:00:00.00000"
slot_top=$((work_bottom - 82))  # the bottom slot of a 344 x 82 window

# case_run NAME TITLE ARCH SETTLED: the window titled TITLE (344 x 82 at
# 0, 0, from probe2, kept 6 s), then a pop-up of host2 of bitness ARCH,
# until SETTLED top-most tagged windows stand still. Sets $during (the
# probe's line of the window while the pop-up stood) and $popup (the
# pop-up's line).
case_run() {
    local name=$1 title=$2 arch=$3 settled=$4 i
    ql_bg "$QL_TMP/$name.window" x86 "$probe2" restack tagged "$title" 0 0 6000 --mover 0 --top 99999
    local window_bg=$QL_BG_PID
    for i in $(seq 200); do
        ql_probe x86 list --title "$title" | grep -q . && break
        sleep 0.05
    done
    ql_host2 "$name" "$arch" --time 0 --pump 8000 --until-closed
    ql_settle "$settled" x86
    popup=$(printf '%s\n' "$windows" | grep -v 'Vyr Popup2000-' | head -n1)
    during=$(ql_probe x86 list --all --title "$title" | grep -v "hwnd=$(ql_field "$popup" hwnd)	" | head -n1)
    ql_probe x86 close "$(ql_field "$popup" hwnd)"
    ql_host2_wait "$name"
    QL_BG_PID=$window_bg
    ql_bg_wait "$QL_TMP/$name.window"
    ql_log "$name: window $(tr '\t' ' ' <<<"${during:-none}"); pop-up $(tr '\t' ' ' <<<"$popup")"
}

for arch in x86 x64; do
    case_run "foreign$arch" "Vyr Popup plan.txt" "$arch" 1
    ql_check "$arch: the foreign window was seen while the pop-up stood" test -n "$during"
    ql_expect_eq "$arch: the foreign window is not moved" "left=0 top=0" \
        "left=$(ql_field "$during" left) top=$(ql_field "$during" top)"
    ql_expect_eq "$arch: it is not made top-most" 0 "$(ql_field "$during" topmost)"
    ql_expect_eq "$arch: the pop-up does not count it: it stands in the bottom slot" "$work_bottom" \
        $(($(ql_field "$popup" top) + $(ql_field "$popup" height)))

    case_run "tagged$arch" "$older_tag" "$arch" 2
    ql_check "$arch control: the tagged window was seen while the pop-up stood" test -n "$during"
    ql_expect_eq "$arch control: the tagged window is moved into the bottom slot" \
        "left=$((work_right - 344)) top=$slot_top" "left=$(ql_field "$during" left) top=$(ql_field "$during" top)"
    ql_expect_eq "$arch control: it is made top-most" 1 "$(ql_field "$during" topmost)"
    ql_expect_eq "$arch control: the pop-up stands on it" "$slot_top" \
        $(($(ql_field "$popup" top) + $(ql_field "$popup" height)))

    cli=$(ql_winpath "$QL_OUT_DIR/$arch/quenlow-popup.exe")
    ql_bg "$QL_TMP/huge$arch" "$arch" "$cli" --header huge --body "larger than the screen" \
        --width 10000 --height 10000 --time 0
    ql_settle 1 x86
    line=$(ql_nth 1)
    ql_log "huge$arch: $(tr '\t' ' ' <<<"$line")"
    left=$(ql_field "$line" left)
    top=$(ql_field "$line" top)
    right=$((left + $(ql_field "$line" width)))
    bottom=$((top + $(ql_field "$line" height)))
    ql_check "$arch huge: within the work area ($left,$top - $right,$bottom)" \
        test "$left" -ge "$work_left" -a "$top" -ge "$work_top" -a "$right" -le "$work_right" -a "$bottom" -le "$work_bottom"
    ql_probe x86 click $((right - 16)) $((top + 12))
    ql_check "$arch huge: a click on the close image closes it" ql_probe x86 gone 5000 --title "Vyr Popup"
    ql_probe x86 gone 1 --title "Vyr Popup" >/dev/null || ql_close_all_popups x86
    ql_bg_wait "$QL_TMP/huge$arch"
    ql_expect_eq "$arch huge: the program ends once it has closed" 0 "$QL_BG_RC"
done
ql_finish
