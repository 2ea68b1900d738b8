#!/usr/bin/env bash
# What a click on a link in a body opens (x86, harden.exe links): a table
# of addresses, one pop-up and one click each. A program given as a file:
# address, a path, an environment variable or a quoted path with an
# argument, or a program named as a text file never runs (marker.exe
# would write marker.log); nothing is
# asked of the shell for a network path or an unknown scheme (Wine's exec
# trace shows every ShellExecute); web and mail addresses, a .txt file, a
# folder and a scheme the user allows in HKCU\Software\Quenlow open
# through the shell, the web address with its Cyrillic intact (a second
# marker stands in for their handlers).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=x86
ql_attach
ql_require_dll "$arch" harden marker
harden=$(ql_winpath "$(ql_tool "$arch" harden)")

dir=$QL_TMP/links
mkdir -p "$dir/handler" "$dir/folder"
cp "$(ql_tool "$arch" marker)" "$dir/marker.exe"
# A program under a safe type's name: Wine's shell runs it if asked to.
cp "$(ql_tool "$arch" marker)" "$dir/disguised.txt"
cp "$(ql_tool "$arch" marker)" "$dir/handler/marker.exe"
printf 'a report\r\n' >"$dir/report.txt"
win=$(ql_winpath "$dir")
handler="\"$win\\handler\\marker.exe\" \"%1\""

# The shell's handlers of these schemes and of .txt become the second
# marker for the test; what was there before comes back at the end.
schemes=(http https mailto qlallowed)
declare -A saved
for scheme in "${schemes[@]}"; do
    saved[$scheme]=$(ql_wine "$arch" reg query "HKCR\\$scheme\\shell\\open\\command" /ve 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *(Default) *REG_SZ *//p')
done
had_txt=0
ql_wine "$arch" reg query 'HKCR\.txt' >/dev/null 2>&1 && had_txt=1
restore() {
    local scheme
    for scheme in "${schemes[@]}"; do
        if [ -n "${saved[$scheme]}" ]; then
            ql_wine "$arch" reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "${saved[$scheme]}" /f >/dev/null
        else
            ql_wine "$arch" reg delete "HKCR\\$scheme" /f >/dev/null 2>&1
        fi
    done
    if [ "$had_txt" = 0 ]; then
        ql_wine "$arch" reg delete 'HKCR\.txt' /f >/dev/null 2>&1
        ql_wine "$arch" reg delete 'HKCR\QuenlowHardenText' /f >/dev/null 2>&1
    fi
    ql_wine "$arch" reg delete 'HKCU\Software\Quenlow' /v AllowedLinkSchemes /f >/dev/null 2>&1
    ql_unregister "$arch"
    ql_cleanup_tmp
}
ql_register "$arch" || ql_die "regsvr32 $arch failed"
trap restore EXIT
for scheme in "${schemes[@]}"; do
    ql_wine "$arch" reg add "HKCR\\$scheme" /v "URL Protocol" /d "" /f >/dev/null
    ql_wine "$arch" reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "$handler" /f >/dev/null ||
        ql_die "cannot set the handler of $scheme"
done
if [ "$had_txt" = 0 ]; then
    ql_wine "$arch" reg add 'HKCR\.txt' /ve /d QuenlowHardenText /f >/dev/null
    ql_wine "$arch" reg add 'HKCR\QuenlowHardenText\shell\open\command' /ve /d "$handler" /f >/dev/null
fi
ql_wine "$arch" reg add 'HKCU\Software\Quenlow' /v AllowedLinkSchemes /d "qlallowed; ms-other" /f >/dev/null

url_path=${win//\\//}
moscow='https://example.invalid/wiki/Москва'
cat >"$QL_TMP/links.txt" <<LINKS
file:///$url_path/marker.exe
$win\\marker.exe
%QLHARDEN%\\marker.exe
"$win\\marker.exe" --ran-with-an-argument
$win\\disguised.txt
\\\\qlnohost\\share\\marker.exe
//qlnohost/share/marker.exe
qlunknown:run
$moscow
mailto:ops@example.invalid
$win\\report.txt
$win\\folder
qlallowed:join
LINKS
out=$QL_TMP/links.out
QLHARDEN=$win WINEDEBUG=trace+exec ql_wine "$arch" "$harden" links "$(ql_winpath "$QL_TMP/links.txt")" \
    2>"$QL_TMP/exec.trace" | tr -d '\r' >"$out"
ql_expect_eq "every link was shown and clicked" "clicked=13" "$(grep '^clicked=' "$out" | tail -n1 | cut -f1)"
# Hovering shows where a click goes, in full, before the click.
ql_expect_eq "the tooltip over the web link shows its address" "tooltip=$moscow" \
    "$(grep '^clicked=9' "$out" | cut -f2)"
ql_expect_eq "the tooltip over the quoted path shows it as written" "tooltip=\"$win\\marker.exe\" --ran-with-an-argument" \
    "$(grep '^clicked=4' "$out" | cut -f2)"

# The handlers run as processes of their own: wait for them.
for _ in $(seq 100); do
    [ "$(wc -l <"$dir/handler/marker.log" 2>/dev/null || echo 0)" -ge 4 ] && break
    sleep 0.1
done
log=$dir/handler/marker.log
ql_check "the web address reached its handler intact" grep -qF "\"$moscow\"" "$log"
ql_check "the mail address reached its handler" grep -qF '"mailto:ops@example.invalid"' "$log"
ql_check "the .txt file was opened by its handler" grep -qF "\"$win\\report.txt\"" "$log"
ql_check "the scheme the user allows reached its handler" grep -qF '"qlallowed:join"' "$log"
explorer=$(ql_probe "$arch" wait 1 20000 --class ExplorerWClass --title folder)
ql_check "the folder opened in a shell window" test -n "$explorer"
for hwnd in $(sed 's/^hwnd=\([^\t]*\).*/\1/' <<<"$explorer"); do ql_probe "$arch" close "$hwnd"; done

ql_check "no link ran the program (no marker.log)" test ! -e "$dir/marker.log"
ql_expect_eq "the shell was asked five times, for what opened only" 5 \
    "$(grep -ac 'trace:exec:SHELL_execute mask=' "$QL_TMP/exec.trace")"
ql_check "the shell never saw the program's name" \
    test "$(grep -a 'trace:exec:SHELL_execute mask=' "$QL_TMP/exec.trace" | grep -ac 'marker')" -eq 0
ql_check "the shell never saw the disguised program" test "$(grep -ac disguised "$QL_TMP/exec.trace")" -eq 0
ql_check "the shell never saw the network host" test "$(grep -ac qlnohost "$QL_TMP/exec.trace")" -eq 0

# The marker works: run directly, it leaves its log.
ql_wine "$arch" "$win\\marker.exe" direct
ql_check "marker.exe run directly writes marker.log" grep -q direct "$dir/marker.log"
ql_finish
