#!/usr/bin/env bash
# What a click on a link in a body opens (x86|x64, harden.exe links): a table
# of addresses, one pop-up and one click each. A program given as a file:
# address, a path, an environment variable or a quoted path with an
# argument, or a program named as a text file never runs (marker.exe
# would write marker.log); nothing is
# asked of the shell for a network path or an unknown scheme (Wine's exec
# trace shows every ShellExecute); web and mail addresses, a .txt file, a
# folder and a scheme the user allows in HKCU\Software\Quenlow open
# through the shell, the web address with its Cyrillic as UTF-8 escapes (a second
# marker stands in for their handlers).
#
# Then, with real input (harden.exe click): web addresses reach their
# handler as one argument in canonical form, whatever quotes and "%" they
# carry; an address longer than the shell is given is refused, whatever
# its length, and the host lives; the tooltip never lies over the pop-up
# and the click after the hover opens the link; a network drive opens
# nothing and a file that is not a document is shown in its folder.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:-x86}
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
types=(txt py)
declare -A saved
for scheme in "${schemes[@]}"; do
    saved[$scheme]=$(ql_wine "$arch" reg query "HKCR\\$scheme\\shell\\open\\command" /ve 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *(Default) *REG_SZ *//p')
done
declare -A had_type
for type in "${types[@]}"; do
    had_type[$type]=0
    ql_wine "$arch" reg query "HKCR\\.$type" >/dev/null 2>&1 && had_type[$type]=1
done
restore() {
    local scheme
    for scheme in "${schemes[@]}"; do
        if [ -n "${saved[$scheme]}" ]; then
            ql_wine "$arch" reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "${saved[$scheme]}" /f >/dev/null
        else
            ql_wine "$arch" reg delete "HKCR\\$scheme" /f >/dev/null 2>&1
        fi
    done
    for type in "${types[@]}"; do
        [ "${had_type[$type]}" = 1 ] && continue
        ql_wine "$arch" reg delete "HKCR\\.$type" /f >/dev/null 2>&1
        ql_wine "$arch" reg delete "HKCR\\QuenlowHarden$type" /f >/dev/null 2>&1
    done
    if [ -n "${netdrive:-}" ]; then
        rm -f "$netdrive"
        ql_wine x64 reg delete 'HKLM\Software\Wine\Drives' /v y: /f >/dev/null 2>&1
        restart_server
    fi
    ql_wine "$arch" reg delete 'HKCU\Software\Quenlow' /v AllowedLinkSchemes /f >/dev/null 2>&1
    ql_unregister "$arch"
    ql_cleanup_tmp
}
# A new server, persistent as the one the tests share was, so that the
# later tests find the prefix as they expect (a server that ends when idle
# would take the volatile keys with it).
restart_server() {
    "$QL_WINESERVER" -k 2>/dev/null
    "$QL_WINESERVER" -w 2>/dev/null
    "$QL_WINESERVER" -p >>"$QL_STATE/wineserver.log" 2>&1 </dev/null
}
ql_register "$arch" || ql_die "regsvr32 $arch failed"
trap restore EXIT
for scheme in "${schemes[@]}"; do
    ql_wine "$arch" reg add "HKCR\\$scheme" /v "URL Protocol" /d "" /f >/dev/null
    ql_wine "$arch" reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "$handler" /f >/dev/null ||
        ql_die "cannot set the handler of $scheme"
done
for type in "${types[@]}"; do
    [ "${had_type[$type]}" = 1 ] && continue
    ql_wine "$arch" reg add "HKCR\\.$type" /ve /d "QuenlowHarden$type" /f >/dev/null
    ql_wine "$arch" reg add "HKCR\\QuenlowHarden$type\\shell\\open\\command" /ve /d "$handler" /f >/dev/null
done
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
ql_check "the tooltip over the quoted path shows it as written, and that it does not open" \
    grep -qF "tooltip=\"$win\\marker.exe\" --ran-with-an-argument\\nDoes not open: " <<<"$(grep '^clicked=4' "$out" | cut -f2)"

# The handlers run as processes of their own: wait for them.
for _ in $(seq 100); do
    [ "$(wc -l <"$dir/handler/marker.log" 2>/dev/null || echo 0)" -ge 4 ] && break
    sleep 0.1
done
log=$dir/handler/marker.log
ql_check "the web address reached its handler, its letters as UTF-8 escapes" \
    grep -qF '"https://example.invalid/wiki/%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0"' "$log"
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
# --- real input ------------------------------------------------------------
log=$dir/handler/marker.log
rm -f "$log"
as() { printf "%*s" "$1" "" | tr ' ' "$2"; }
long_at_limit="http://a/$(as 891 a)"  # 900 characters, the most the shell is given
bank="https://www.bank.example.com-secure-$(as 300 m)@evil.example/$(as 400 p)"
cat >"$QL_TMP/real.txt" <<LINKS
https://example.invalid/ok
https://example.invalid/%USERNAME%/%WINDIR%
http://example.invalid/a" --injected "b
mailto:x@example.invalid" /a "C:\q\secret.txt
qlallowed:x" --flag
$long_at_limit
http://a/$(as 892 a)
http://a/$(as 981 a)
http://a/$(as 2074 a)
http://a/$(as 69991 a)
$bank
LINKS
real=$QL_TMP/real.out
ql_wine "$arch" "$harden" click "$(ql_winpath "$QL_TMP/real.txt")" | tr -d '\r' >"$real"
ql_expect_eq "real input: the host lived through every click" done "$(tail -n1 "$real")"
ql_expect_eq "real input: every link was shown and clicked" "clicked=11" \
    "$(grep '^clicked=' "$real" | tail -n1 | cut -f1)"
ql_expect_eq "real input: no tooltip lay over its pop-up" 0 "$(grep -c $'\ttip-over-popup=1' "$real")"
ql_expect_eq "real input: no tooltip lay under the pointer" 0 "$(grep -c $'\ttip-at-pointer=1' "$real")"
for n in 7 8 9 10; do
    ql_check "real input: link $n (too long) says so in its tooltip" \
        grep -q "^clicked=$n"$'\t'".*Does not open: an address too long to open (at most 900 characters)" "$real"
done
ql_check "real input: the tooltip shows the user part and the host in full" \
    grep -qF "tooltip=https://www.bank.example.com-secure-$(as 300 m)@evil.example/" "$real"

# What each handler received: exactly one argument, the canonical address.
expected=(
    "https://example.invalid/ok"
    "https://example.invalid/%25USERNAME%25/%25WINDIR%25"
    "http://example.invalid/a%22%20--injected%20%22b"
    "mailto:x@example.invalid%22%20/a%20%22C:%5Cq%5Csecret.txt"
    "qlallowed:x%22%20--flag"
    "$long_at_limit"
    "$bank"
)
for _ in $(seq 100); do
    [ "$(wc -l <"$log" 2>/dev/null || echo 0)" -ge "${#expected[@]}" ] && break
    sleep 0.1
done
for e in "${expected[@]}"; do
    ql_expect_eq "handler got one argument: ${e:0:60}" 1 \
        "$(awk -F'\t' -v a="arg=$e" '$2 == "argc=1" && $3 == a' "$log" | wc -l)"
done
ql_expect_eq "the handlers ran once for each link that opens, no more" "${#expected[@]}" "$(wc -l <"$log")"
ql_check "no address longer than 900 characters reached a handler" \
    test "$(awk -F'\t' 'length($3) > 904' "$log" | wc -l)" -eq 0

# A network drive: Y: on a folder that Wine reports as a network drive.
mkdir -p "$dir/net"
printf 'on the share\r\n' >"$dir/net/doc.txt"
netdrive=$WINEPREFIX/dosdevices/y:
ln -sfn "$dir/net" "$netdrive"
# Wine's mount manager is 64-bit: the key is in the 64-bit view.
ql_wine x64 reg add 'HKLM\Software\Wine\Drives' /v y: /d network /f >/dev/null
# The drive types are read when Wine's mount manager starts.
restart_server
printf 'print("ran")\n' >"$dir/tool.py"
ql_expect_eq "Wine reports Y: as a network drive" "drive-type=4" \
    "$(ql_wine "$arch" "$harden" drive 'Y:\' | tr -d '\r' | head -n1)"
rm -f "$log"
cat >"$QL_TMP/files.txt" <<LINKS
Y:\doc.txt
file:///Y:/doc.txt
$win\tool.py
$win\report.txt
LINKS
files=$QL_TMP/files.out
trace=$QL_TMP/trace.log
QUENLOW_TRACE=$(ql_winpath "$trace") ql_wine "$arch" "$harden" click "$(ql_winpath "$QL_TMP/files.txt")" |
    tr -d '\r' >"$files"
ql_expect_eq "files: every link was clicked" "clicked=4" "$(grep '^clicked=' "$files" | tail -n1 | cut -f1)"
ql_check "files: the network drive's tooltip says why" grep -q "^clicked=1"$'\t'".*Does not open: a network drive" "$files"
explorer=$(ql_probe "$arch" wait 1 20000 --class ExplorerWClass --title links)
ql_check "files: the .py file's folder opened in a shell window" test -n "$explorer"
for hwnd in $(sed 's/^hwnd=\([^\t]*\).*/\1/' <<<"$explorer"); do ql_probe "$arch" close "$hwnd"; done
for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.1; done
ql_check "files: the document on the local drive opened (the control)" grep -qF "\"$win\\report.txt\"" "$log"
ql_check "files: nothing on the network drive reached a handler" test "$(grep -c 'doc.txt' "$log")" -eq 0
ql_check "files: the .py file was not opened by its handler" test "$(grep -c 'tool.py' "$log")" -eq 0
# "Why did my link not open?": each refused click, with its reason, in the trace.
ql_check "files: the trace names the refused link and why" \
    grep -qF 'rmpHTML_LinkClicked: refused: a network drive: Y:\doc.txt' "$trace"
ql_expect_eq "files: the trace has one line for each refused click" 2 \
    "$(grep -c 'rmpHTML_LinkClicked: refused: ' "$trace" 2>/dev/null || echo 0)"
ql_finish
