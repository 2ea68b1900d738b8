#!/usr/bin/env bash
# Bad input through dispatch, for one bitness (x86|x64): wrong types, huge,
# empty, NUL-laden and non-Latin strings, values passed in variables, and
# settings that make start-up fail. Each gives a clear dispatch error or a
# pop-up; the script host neither crashes nor hangs.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach_registered "$arch"

# finish_script NAME OUT COUNT: the probe waits for COUNT pop-ups, ends the
# pump box, and the script must have run to its end.
finish_script() {
    local name=$1 out=$2 count=$3
    windows=$(ql_probe "$arch" wait "$count" 20000 --title "Vyr Popup")
    ql_check "$name: $count pop-up(s) visible" test $? -eq 0
    ql_check "$name: the pump box is dismissed" ql_dismiss_pump "$arch"
    ql_bg_wait "$out"
    ql_expect_eq "$name: script host exit status" 0 "$QL_BG_RC"
    ql_check "$name: the script ran to its end" grep -qx end "$out"
}

# 1. VBScript. Wrong types are refused by the type library's coercion (13
# type mismatch, 6 overflow); values in variables are taken like literals.
vbs_cases=(
    'd.Icon = Null|13'
    'd.Icon = Array(1, 2)|13'
    'd.Icon = d|13'
    'd.Icon = ""|13'
    'd.Icon = #1/1/2000#|6'
    'd.Icon = 1E300|6'
    'd.Icon = True|0'
    'd.Header = Null|13'
    'd.Header = Array("a")|13'
    'd.Body = d|13'
    'd.Body = Null|13'
    'd.DisplayTimeSeconds = Null|13'
    'd.DisplayTimeSeconds = ""|13'
    'd.DisplayTimeSeconds = 2147483647.5|6'
    'd.PopupHeight = Array(1)|13'
    'd.PopupWidth = d|13'
    'd.TransparencyLevel = Null|13'
    'd.TransparencyLevel = 32767.5|6'
    'x = "abc" : d.Icon = x|13'
    'x = 40000 : d.Icon = x|6'
    'x = 3 : d.Icon = x|0'
    'x = "from a variable" : d.Header = x|0'
    'd.Header = ""|0'
    'd.Header = "a" & Chr(0) & "b"|0'
    'd.Body = "<b>x</b>" & Chr(0) & "<i>after the NUL</i>"|0'
    'x = String(1048576, "h") : d.Header = x|0'
    'x = String(1048576, "b") : d.Body = x|0'
    'd.Popup 1, 2, 3|450'
    'd.Popup(1)|450'
    'd.Popup|0'
)
script=$QL_TMP/bad.vbs
out=$QL_TMP/bad.out
{
    ql_vbs_prelude
    ql_vbs_report 'Set d = CreateObject("Quenlow.Display")'
    for c in "${vbs_cases[@]}"; do ql_vbs_report "${c%|*}"; done
    # A display time the close timer refuses: start-up reports it in its
    # error box, Popup still returns success.
    ql_vbs_report 'd.Header = "" : d.Body = "" : d.DisplayTimeSeconds = 66'
    ql_vbs_report 'd.Popup'
    echo 'Pump'
    echo 'WScript.Echo "end"'
} >"$script"
ql_bg "$out" "$arch" cscript //nologo "$(ql_winpath "$script")"
box=$(ql_probe "$arch" msgbox 20000 --title Error)
ql_check "start-up error box shown for a 66 s display time" test -n "$box"
text=$(ql_field "$box" text)
ql_check "the box names the refused value (error 380): $text" \
    grep -q '^Error No\.: 380\\x0D\\x0AError Desc\.: .*\\x0D\\x0AError Source: Form_Load$' <<<"$text"
# Two pop-ups: the 1 MB one and the untagged one whose start-up failed
# (it is shown, but it does not carry the tag and so is not counted).
finish_script vbscript "$out" 1
line=$(printf '%s\n' "$windows" | head -n1)
ql_check_popup_window "1 MB pop-up" "$line"
ql_expect_eq "1 MB pop-up: design width" 344 "$(ql_field "$line" width)"
ql_expect_eq "vbscript: creation" 'Set d = CreateObject("Quenlow.Display") => 0' \
    "$(grep -F 'CreateObject' "$out")"
ql_check_cases vbscript "$out" "${vbs_cases[@]}" 'd.Popup|0'

# 2. JScript: non-Latin text and NULs (Wine's VBScript has no ChrW), a
# 1 MB string in a variable, and JScript's view of the refusals (the low
# word of the HRESULT: 5 type mismatch, 10 overflow).
js_cases=(
    'd.Header = "\u65E5\u672C\u8A9E \u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439 \u20AC \uD83D\uDE00"|0'
    'd.Body = "<p>\u00C4\u00D6\u00DC \u05E9\u05DC\u05D5\u05DD \u0000 after a NUL</p>"|0'
    'd.Header = big|0'
    'd.Icon = "abc"|5'
    'd.Icon = 40000|10'
    'd.Icon = null|5'
    'd.Icon = {}|5'
    'd.PopupWidth = "wide"|5'
    'd.TransparencyLevel = -40000|10'
    'd.Icon = NaN|10'
    'd.DisplayTimeSeconds = NaN|10'
    'd.PopupHeight = NaN|10'
    'd.PopupWidth = NaN|10'
    'd.TransparencyLevel = NaN|10'
    'var nan = 0 / 0; d.Icon = nan|10'
    'd.Icon = 3.5|0'
    'd.Popup(1, 2, 3)|14'
    'var y = d.Icon|3'
    'd.Header = "\u65E5\u672C\u8A9E"; d.Body = "\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439"|0'
    'd.Popup()|0'
)
script=$QL_TMP/bad.js
out=$QL_TMP/bad-js.out
{
    cat <<'JS'
var d = new ActiveXObject("Quenlow.Display");
var big = new Array(1048577).join("j");
var sh = null;
function T(name, f) {
    try { f(); WScript.Echo(name + " => 0"); }
    catch (e) { WScript.Echo(name + " => " + (e.number & 0xFFFF)); }
}
JS
    for c in "${js_cases[@]}"; do
        stmt=${c%|*}
        quoted=${stmt//\\/\\\\}
        printf 'T("%s", function () { %s; });\n' "${quoted//\"/\\\"}" "$stmt"
    done
    # JScript has no MsgBox, and Wine's WScript.Sleep raises "not
    # implemented". The pop-up stays visible while the script polls for the
    # test's go without dispatching messages.
    go=$(ql_winpath "$QL_TMP/go")
    cat <<JS
var fso = new ActiveXObject("Scripting.FileSystemObject");
var t0 = new Date();
while (!fso.FileExists("${go//\\/\\\\}") && new Date() - t0 < 20000) {}
WScript.Echo("end");
JS
} >"$script"
ql_bg "$out" "$arch" cscript //nologo "$(ql_winpath "$script")"
windows=$(ql_probe "$arch" wait 1 20000 --title "Vyr Popup")
ql_check "jscript: a pop-up is visible" test $? -eq 0
ql_check_popup_window "jscript pop-up" "$(printf '%s\n' "$windows" | head -n1)"
touch "$QL_TMP/go"
ql_bg_wait "$out"
ql_expect_eq "jscript: script host exit status" 0 "$QL_BG_RC"
ql_check "jscript: the script ran to its end" grep -qx end "$out"
ql_check_cases jscript "$out" "${js_cases[@]}"

# 3. What no script engine makes: null references, a reference to a
# reference, a null list of named arguments or more named arguments than
# arguments, NaN by value and by reference, extra arguments; each refused
# with its error (E_POINTER 0x80004003, E_INVALIDARG 0x80070057,
# DISP_E_BADVARTYPE 0x80020008,
# DISP_E_OVERFLOW 0x8002000A, DISP_E_BADPARAMCOUNT 0x8002000E), and the
# caller lives to print them all. The "one" and plain cases are the
# controls: the same calls with sound arguments succeed.
harden=$(ql_tool "$arch" harden)
ql_require_file "$harden"
out=$QL_TMP/dispatch.out
ql_wine "$arch" "$(ql_winpath "$harden")" dispatch | tr -d '\r' >"$out"
ql_expect_eq "dispatch: the caller ran to its end" done "$(tail -n1 "$out")"
dispatch_cases=(
    icon-by-variant-ref=0x00000000
    icon-null-variant-ref=0x80004003
    icon-null-short-ref=0x80004003
    header-null-string-ref=0x80004003
    icon-ref-to-null-ref=0x80004003
    icon-ref-to-ref=0x80020008
    icon-null-named-list=0x80004003
    icon-more-named-than-given=0x80070057
    popup-three-arguments=0x8002000E
    icon-two-arguments=0x8002000E
    popup=0x00000000
)
for name in icon time height width level; do
    dispatch_cases+=("$name-one=0x00000000" "$name-nan=0x8002000A" "$name-ref-to-nan=0x8002000A")
done
for c in "${dispatch_cases[@]}"; do
    ql_expect_eq "dispatch: ${c%%=*}" "${c#*=}" "$(grep -P "^case=${c%%=*}\t" "$out" | sed 's/.*hr=//')"
done

ql_finish
