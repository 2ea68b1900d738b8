#!/usr/bin/env bash
# Start-up across real processes:
# - five host processes (x86) each calling Popup in turn leave four pop-ups
#   stacked bottom-up, oldest lowest; the fifth start-up closed the first
#   one, in another process, by WM_CLOSE;
# - DisplayTimeSeconds = 66 (an interval the timer refuses) shows the error
#   box with its exact text; a second process reads and dismisses it, and
#   the pop-up is shown all the same, untagged (both bitnesses).
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
ql_motion_attach x86 x64

# 1. Five processes in turn, each once its predecessor's pop-up stands.
declare -a pid
for k in 1 2 3 4 5; do
    ql_host2 "h$k" x86 --header "host $k" --time 0 --pump 30000 --until-closed
    pid[$k]=$(ql_host2_pid "h$k")
    if [ "$k" -lt 5 ]; then ql_settle "$k"; fi
done
first=$(ql_field "$(ql_nth 1)" hwnd)
ql_check "the first pop-up is gone once the fifth starts" ql_probe x86 gone 5000 --title \
    "$(ql_field "$(ql_nth 1)" title | sed 's/^ *//')"
ql_host2_wait h1
ql_check "host 1 ended because its only pop-up closed" grep -qx closed "$QL_TMP/h1.out"
ql_settle 4
ql_expect_eq "four pop-ups stand" 4 "$(grep -c . <<<"$windows")"
ql_expect_eq "oldest lowest: the pop-ups of hosts 2 to 5 from the bottom up" \
    "${pid[2]} ${pid[3]} ${pid[4]} ${pid[5]}" \
    "$(while IFS= read -r l; do printf '%s ' "$(ql_field "$l" pid)"; done <<<"$windows" | sed 's/ $//')"
ql_check_one_stack "after five pop-ups of five processes"
ql_expect_eq "the first pop-up's window no longer exists" "" "$(ql_popup_line "$(ql_probe x86 list --all)" hwnd "$first")"
ql_close_all_popups x86
for k in 2 3 4 5; do
    ql_host2_wait "h$k"
    ql_expect_eq "host $k: exit status" 0 "$QL_BG_RC"
done

# 2. The error box of DisplayTimeSeconds = 66, read and dismissed by a
# second process of the other bitness.
expected='Error No.: 380\x0D\x0AError Desc.: Invalid property value\x0D\x0AError Source: Form_Load'
for arch in x86 x64; do
    other=x64
    [ "$arch" = x64 ] && other=x86
    ql_host2 "err$arch" "$arch" --time 66 --pump 20000 --until-closed
    box=$(ql_probe "$other" msgbox 20000 --title Error)
    ql_check "$arch: the error box appears and another process reads it" test -n "$box"
    ql_expect_eq "$arch: error box title" Error "$(ql_field "$box" title)"
    ql_expect_eq "$arch: error box text" "$expected" "$(ql_field "$box" text)"
    ql_check "$arch: dismissed from outside, Popup returns" ql_host2_has "err$arch" '^popups-done'
    errpid=$(ql_host2_pid "err$arch")
    shown=$(ql_probe "$other" wait 1 10000 --class QuenlowForm | grep -P "\tpid=$errpid(\t|$)" | head -n1)
    ql_check "$arch: the pop-up is shown after the error" test -n "$shown"
    ql_check "$arch: and untagged (the error came before the tag)" \
        bash -c '! grep -q "Vyr Popup" <<<"$1"' _ "$(ql_field "$shown" title)"
    [ -n "$shown" ] && ql_probe "$other" close "$(ql_field "$shown" hwnd)"
    ql_host2_wait "err$arch"
    ql_expect_eq "$arch: host exit status (Popup never fails)" 0 "$QL_BG_RC"
    ql_check "$arch: the untagged pop-up closes by WM_CLOSE" grep -qx closed "$QL_TMP/err$arch.out"
done

ql_finish
