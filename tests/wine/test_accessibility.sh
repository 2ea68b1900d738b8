#!/usr/bin/env bash
# What a screen reader finds, from a second process of either bitness: the
# pop-up's client area serves an accessible object (AccessibleObjectFromWindow)
# whose role is alert, whose name is the header and whose description is the
# body as plain text; its one child is a push button named "Close" whose
# default action closes the pop-up. EVENT_SYSTEM_ALERT comes once, when the
# pop-up has risen into its slot. The window title stays the tag.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
arch=x86
ql_motion_attach "$arch"
for a in x86 x64; do ql_require_file "$(ql_tool "$a" a11y_probe)"; done
a11y() { local a=$1; shift; ql_wine "$a" "$(ql_winpath "$(ql_tool "$a" a11y_probe)")" "$@" | tr -d '\r'; }

watch_out=$QL_TMP/watch.out
ql_bg "$watch_out" x64 "$(ql_winpath "$(ql_tool x64 a11y_probe)")" watch 9000 --title "Vyr Popup"
watch_pid=$QL_BG_PID
for _ in $(seq 100); do grep -q watching "$watch_out.raw" 2>/dev/null && break; sleep 0.1; done
ql_check "the WinEvent hook is in place" grep -q watching "$watch_out.raw"

ql_host2 host "$arch" --header "Backup finished" --body $'All <b>1,204</b> files\n   were <i>copied</i>.' \
    --time 0 --pump 20000 --until-closed
line=$(ql_probe "$arch" wait 1 30000 --title "Vyr Popup" --topmost --stable 500 | head -n1)
hwnd=$(ql_field "$line" hwnd)
ql_check "the pop-up rises ($hwnd)" test -n "$hwnd"
ql_check "its title is still the tag" ql_quiet grep -q "Vyr Popup" <<<"$(ql_field "$line" title)"

for a in x86 x64; do
    info=$(a11y "$a" read "$hwnd")
    ql_expect_eq "$a reader: the name is the header" "Backup finished" "$(ql_field "$info" name)"
    ql_expect_eq "$a reader: the role is alert (ROLE_SYSTEM_ALERT)" 8 "$(ql_field "$info" role)"
    ql_expect_eq "$a reader: the description is the body as plain text" "All 1,204 files were copied." \
        "$(ql_field "$info" description)"
    ql_expect_eq "$a reader: one child" 1 "$(ql_field "$info" children)"
    ql_expect_eq "$a reader: the child is the close button" "Close/43/Press" \
        "$(ql_field "$info" child_name)/$(ql_field "$info" child_role)/$(ql_field "$info" child_action)"
done

# The hook ends on its own; by then the pop-up has re-stacked many times.
QL_BG_PID=$watch_pid; ql_bg_wait "$watch_out"
alerts=$(grep -c "^alert hwnd=$hwnd " "$watch_out")
ql_expect_eq "EVENT_SYSTEM_ALERT once for the pop-up ($(grep -c '^alert' "$watch_out") in all)" 1 "$alerts"
ql_expect_eq "the alert names the client object" "-4" \
    "$(sed -n "s/^alert hwnd=$hwnd object=\([-0-9]*\).*/\1/p" "$watch_out" | head -n1)"

ql_check "the close button's default action succeeds" ql_quiet a11y x64 press "$hwnd"
ql_check "and the pop-up closes" ql_quiet ql_probe "$arch" gone 10000 --title "Vyr Popup"
ql_host2_wait host
ql_finish
