#!/usr/bin/env bash
# quenlow-popup --wait and --links-to-stdout, for one bitness (x86|x64): a
# table of ways a pop-up ends, each with what the program prints and its
# exit status. Clicks are real ones (the probe's, through the input queue)
# once the pop-up stands still in its slot. A link the program lets go is
# opened by the shell (a marker program is the handler of qlevents:); one
# it prints is not.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach
ql_require_dll "$arch" marker
cli=$(ql_winpath "$QL_OUT_DIR/$arch/quenlow-popup.exe")
ql_require_file "$QL_OUT_DIR/$arch/quenlow-popup.exe"

dir=$QL_TMP/handler
mkdir -p "$dir"
cp "$(ql_tool "$arch" marker)" "$dir/marker.exe"
handler="\"$(ql_winpath "$dir")\\marker.exe\" \"%1\""
restore() {
    ql_wine "$arch" reg delete 'HKCR\qlevents' /f >/dev/null 2>&1
    ql_wine "$arch" reg delete 'HKCU\Software\Quenlow' /v AllowedLinkSchemes /f >/dev/null 2>&1
    ql_cleanup_tmp
}
trap restore EXIT
ql_wine "$arch" reg add 'HKCR\qlevents' /v "URL Protocol" /d "" /f >/dev/null
ql_wine "$arch" reg add 'HKCR\qlevents\shell\open\command' /ve /d "$handler" /f >/dev/null ||
    ql_die "cannot set the handler of qlevents:"
ql_wine "$arch" reg add 'HKCU\Software\Quenlow' /v AllowedLinkSchemes /d qlevents /f >/dev/null

# name | options | what is done to the pop-up | what is printed | exit status
cases=(
    "timeout|--wait --time 1|nothing|closed: timeout|0"
    "close image|--wait --time 0|close-image|closed: user|3"
    "body|--wait --time 0|body|clicked|4"
    "link opened|--wait --time 0|link|link: qlevents:opened|5"
    "link printed|--wait --links-to-stdout --time 0|link|link: qlevents:printed|5"
    "closed from outside|--wait --time 0|close-message|closed: other|6"
    "links only|--links-to-stdout --time 2|link|link: qlevents:quiet|0"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name options action expected status <<<"$c"
    address=qlevents:${expected##*:}
    out=$QL_TMP/cli.out
    # shellcheck disable=SC2086
    ql_bg "$out" "$arch" "$cli" --header "$name" --body "<a href=\"$address\">WWWWWWWWWWWW</a>" $options
    line=$(ql_probe "$arch" wait 1 20000 --title "Vyr Popup" --topmost --stable 300 | head -n1)
    ql_check "$name: the pop-up stands in its slot" test -n "$line"
    left=$(ql_field "$line" left)
    top=$(ql_field "$line" top)
    width=$(ql_field "$line" width)
    case $action in
        close-image) ql_probe "$arch" click $((left + width - 16)) $((top + 12)) ;;
        body) ql_probe "$arch" click $((left + 58 + 240)) $((top + 34 + 30)) ;;
        link) ql_probe "$arch" click $((left + 58 + 10)) $((top + 34 + 6)) ;;
        close-message) ql_probe "$arch" close "$(ql_field "$line" hwnd)" ;;
    esac
    ql_bg_wait "$out"
    ql_expect_eq "$name: printed" "$expected" "$(cat "$out")"
    ql_expect_eq "$name: exit status" "$status" "$QL_BG_RC"
    ql_check "$name: the pop-up has gone" ql_probe "$arch" gone 5000 --title "Vyr Popup"
done
for _ in $(seq 50); do [ -s "$dir/marker.log" ] && break; sleep 0.1; done
ql_check "the link let go was opened by the shell" grep -q 'qlevents:opened' "$dir/marker.log"
ql_expect_eq "the printed links were not opened" 0 "$(grep -c 'qlevents:printed\|qlevents:quiet' "$dir/marker.log")"

# --wait is for the program's own process.
ql_wine "$arch" "$cli" --header x --wait --no-wait >/dev/null 2>"$QL_TMP/err"
ql_expect_eq "--wait with --no-wait: usage error" 2 "$?"
ql_finish
