#!/usr/bin/env bash
# Quenlow.Display from VBScript under cscript, for one bitness (x86|x64):
# the seven puts and Popup succeed, reads fail with 438, arguments are
# coerced by the type library (and refused with 13 or 6, keeping the old
# value), and the pop-ups look right to a second process.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach_registered "$arch"

# run_script NAME EXPECTED_WINDOWS CASES...: writes a script that creates
# the object, runs each case ("statement|expected error"), then pumps; the
# probe waits for the pop-ups, then dismisses the pump box. Sets $windows to
# the probe's lines and checks each case's error number.
run_script() {
    local name=$1 count=$2
    shift 2
    local script=$QL_TMP/$name.vbs out=$QL_TMP/$name.out c
    {
        ql_vbs_prelude
        ql_vbs_report 'Set d = CreateObject("Quenlow.Display")'
        for c in "$@"; do ql_vbs_report "${c%|*}"; done
        echo 'Pump'
        echo 'WScript.Echo "end"'
    } >"$script"
    ql_bg "$out" "$arch" cscript //nologo "$(ql_winpath "$script")"
    windows=$(ql_probe "$arch" wait "$count" 20000 --title "Vyr Popup")
    ql_check "$name: $count pop-up(s) visible to a second process" test $? -eq 0
    ql_check "$name: the pump box is dismissed" ql_dismiss_pump "$arch"
    ql_bg_wait "$out"
    ql_expect_eq "$name: cscript exit status" 0 "$QL_BG_RC"
    ql_check "$name: the script ran to its end" grep -qx end "$out"
    ql_expect_eq "$name: creation" 'Set d = CreateObject("Quenlow.Display") => 0' \
        "$(grep -F 'CreateObject' "$out")"
    ql_check_cases "$name" "$out" "$@"
}

# 1. Every property written with a value of its own type, Popup, and every
# property read back (there is no get).
run_script properties 1 \
    'd.Icon = 3|0' \
    'd.Header = "Quenlow test header"|0' \
    'd.Body = "<b>bold</b> and <a href=""http://example.com/"">a link</a>"|0' \
    'd.DisplayTimeSeconds = 0|0' \
    'd.PopupHeight = 0|0' \
    'd.PopupWidth = 0|0' \
    'd.TransparencyLevel = 0|0' \
    'd.Popup|0' \
    'x = d.Icon|438' \
    'x = d.Header|438' \
    'x = d.Body|438' \
    'x = d.DisplayTimeSeconds|438' \
    'x = d.PopupHeight|438' \
    'x = d.PopupWidth|438' \
    'x = d.TransparencyLevel|438' \
    'd.NoSuchMember = 1|438'
line=$(printf '%s\n' "$windows" | head -n1)
ql_check_popup_window "design pop-up" "$line"
ql_expect_eq "design pop-up: 344 px wide" 344 "$(ql_field "$line" width)"
ql_expect_eq "design pop-up: 82 px high" 82 "$(ql_field "$line" height)"
ql_expect_eq "design pop-up: not layered at level 0" 0 "$(ql_field "$line" layered)"

# 2. Coercion, seen through the pop-ups' sizes and alpha (alpha = level /
# 100 * 255, rounded). Three pop-ups, told apart by their heights:
#   82 px: level "42" -> 42 -> alpha 107; width "6000" -> 400 px
#  100 px: level 3.7 -> 4 -> alpha 10 (3 would give 8); width 6015 -> 401 px
#  120 px: refused values keep the previous ones: alpha 10, 401 px
run_script coercion 3 \
    'd.TransparencyLevel = "42"|0' \
    'd.PopupWidth = "6000"|0' \
    'd.PopupHeight = 1230|0' \
    'd.DisplayTimeSeconds = "42"|0' \
    'd.Popup|0' \
    'd.TransparencyLevel = 3.7|0' \
    'd.PopupWidth = 6015.4|0' \
    'd.PopupHeight = 1500|0' \
    'd.Popup|0' \
    'd.Icon = "abc"|13' \
    'd.Icon = 40000|6' \
    'd.TransparencyLevel = "abc"|13' \
    'd.TransparencyLevel = 40000|6' \
    'd.TransparencyLevel = -32769|6' \
    'd.PopupWidth = "wide"|13' \
    'd.PopupWidth = 3E10|6' \
    'd.DisplayTimeSeconds = "later"|13' \
    'd.DisplayTimeSeconds = 2147483648|6' \
    'd.PopupHeight = 1800|0' \
    'd.Popup|0'
for expect in "82 400 107" "100 401 10" "120 401 10"; do
    set -- $expect
    line=$(ql_popup_line "$windows" height "$1")
    ql_check "coercion: a pop-up $1 px high exists" test -n "$line"
    ql_expect_eq "coercion: the $1 px pop-up's width" "$2" "$(ql_field "$line" width)"
    ql_expect_eq "coercion: the $1 px pop-up's alpha" "$3" "$(ql_field "$line" alpha)"
    ql_check_popup_window "coercion: the $1 px pop-up" "$line"
done

ql_finish
