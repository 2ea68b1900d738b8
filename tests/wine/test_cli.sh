#!/usr/bin/env bash
# quenlow-popup.exe of one bitness (x86|x64), with nothing registered: bad
# arguments give a message and exit status 2; a pop-up is shown with the
# options given and the program exits 0 once it has closed; --no-wait
# returns while the pop-up lives on; the body comes from a file or stdin.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach
ql_require_dll "$arch"
cli_exe=$QL_OUT_DIR/$arch/quenlow-popup.exe
ql_require_file "$cli_exe"
cli=$(ql_winpath "$cli_exe")

# Nothing of Quenlow in the registry, machine or user, either bitness.
for view in x86 x64; do
    for dll_arch in x86 x64; do
        dll=$(ql_winpath "$(ql_dll "$dll_arch")")
        ql_wine "$view" regsvr32 /s /u "$dll" >/dev/null 2>&1
        ql_wine "$view" regsvr32 /s /n /u /i:user "$dll" >/dev/null 2>&1
    done
done
clsid='{27130C1B-B1CB-4A3F-8DF1-4ACFE065F44E}'
absent() { ! ql_wine "$1" reg query "$2" >/dev/null 2>&1; }
for view in x86 x64; do
    for key in "HKCR\\CLSID\\$clsid" 'HKCR\Quenlow.Display' "HKCU\\Software\\Classes\\CLSID\\$clsid"; do
        ql_check "nothing registered: $key is absent ($view view)" absent "$view" "$key"
    done
done

# 1. Bad arguments: exit 2, a message naming the problem on stderr, nothing
# on stdout, no window. Each case: "expected message|arguments" (the
# arguments split on spaces; @ stands for a space inside one).
printf 'not UTF-8: \xC3\x28\n' >"$QL_TMP/bad.html"
badfile=$(ql_winpath "$QL_TMP/bad.html")
cases=(
    "give --header, --body or --body-file|"
    "unknown argument '--colour'|--header x --colour red"
    "unknown argument 'stray'|--header x stray"
    "--header needs a text|--header"
    "--body needs an HTML text|--header x --body"
    "--time takes 0 to 65 seconds, not '66'|--header x --time 66"
    "--time takes 0 to 65 seconds, not '-1'|--header x --time -1"
    "--time takes 0 to 65 seconds, not '5s'|--header x --time 5s"
    "--icon: unknown icon 'warning'|--header x --icon warning"
    "--icon: unknown icon '40000'|--header x --icon 40000"
    "--icon needs a name or a number|--header x --icon"
    "--width takes 1 to 10000 pixels, not '0'|--header x --width 0"
    "--height takes 1 to 10000 pixels, not 'tall'|--header x --height=tall"
    "--opacity takes 1 to 100 percent, not '101'|--header x --opacity 101"
    "--opacity takes 1 to 100 percent, not '0'|--header x --opacity 0"
    "give only one of --body and --body-file|--header x --body a --body-file -"
    "--no-wait takes no value|--header x --no-wait=yes"
)
for c in "${cases[@]}"; do
    expected=${c%%|*}
    read -r -a args <<<"${c#*|}"
    args=("${args[@]//@/ }")
    ql_wine "$arch" "$cli" "${args[@]}" >"$QL_TMP/out" 2>"$QL_TMP/err"
    rc=$?
    what="bad arguments '${c#*|}'"
    ql_expect_eq "$what: exit status" 2 "$rc"
    ql_check "$what: message '$expected'" grep -qF -- "$expected" "$QL_TMP/err"
    ql_check "$what: points to --help" grep -qF -- "--help" "$QL_TMP/err"
    ql_check "$what: nothing on stdout" test ! -s "$QL_TMP/out"
done
ql_expect_eq "bad arguments: no pop-up was shown" "" "$(ql_probe "$arch" list --title "Vyr Popup")"

# 1b. A body file that cannot be read: exit 1 and the reason, without the
# pointer to --help that only a mistake in the arguments earns.
mkdir -p "$QL_TMP/a folder"
file_cases=(
    "cannot read the body file 'Z:\\no\\such\\file.html': it does not exist|Z:\\no\\such\\file.html"
    "cannot read the body file '$(ql_winpath "$QL_TMP/a folder")': it is a folder, not a file|$(ql_winpath "$QL_TMP/a folder")"
    "the body file '$badfile' is not valid UTF-8|$badfile"
)
for c in "${file_cases[@]}"; do
    expected=${c%%|*}
    ql_wine "$arch" "$cli" --header x --body-file "${c#*|}" >"$QL_TMP/out" 2>"$QL_TMP/err"
    rc=$?
    what="body file '${c#*|}'"
    ql_expect_eq "$what: exit status" 1 "$rc"
    ql_check "$what: message '$expected' (got: $(cat "$QL_TMP/err"))" grep -qF -- "$expected" "$QL_TMP/err"
    ql_check "$what: no pointer to --help" bash -c "! grep -qF -- --help '$QL_TMP/err'"
done
ql_expect_eq "unreadable body files: no pop-up was shown" "" "$(ql_probe "$arch" list --title "Vyr Popup")"

# 2. --help: exit 0, the usage on stdout, every option named.
ql_wine "$arch" "$cli" --help >"$QL_TMP/help" 2>"$QL_TMP/err"
ql_expect_eq "--help: exit status" 0 "$?"
missing=""
for option in --header --body --body-file --icon --time --width --height --opacity --no-wait --help \
    critical exclamation information question guardblock mail rss close none; do
    grep -qF -- "$option" "$QL_TMP/help" || missing+=" $option"
done
ql_expect_eq "--help names every option and icon (missing:$missing)" "" "$missing"

# 3. Without the DLL beside it: exit 1 and a message saying so.
mkdir -p "$QL_TMP/alone"
cp "$cli_exe" "$QL_TMP/alone/"
ql_wine "$arch" "$(ql_winpath "$QL_TMP/alone/quenlow-popup.exe")" --header x >/dev/null 2>"$QL_TMP/err"
ql_expect_eq "no DLL beside it: exit status" 1 "$?"
ql_check "no DLL beside it: the message names Quenlow.dll" grep -qF "Quenlow.dll is missing" "$QL_TMP/err"

# 4. A pop-up with the options given, nothing registered. 400 x 100 px
# (6000 x 1500 twips at 96 dpi), 50 % opacity (alpha 128). The program is
# still running while the pop-up shows and exits 0 once it has closed
# itself, 2 s after its slide-in. The body comes from a UTF-8 file with a
# byte-order mark.
printf '\xEF\xBB\xBF<b>Gr\xC3\xBC\xC3\x9Fe</b> aus der Datei \xE2\x80\x94 \xE2\x9C\x93' >"$QL_TMP/body.html"
start=$(date +%s%N)
ql_bg "$QL_TMP/shown" "$arch" "$cli" --header "Überschrift ✓" --body-file "$(ql_winpath "$QL_TMP/body.html")" \
    --icon information --time 2 --width 400 --height 100 --opacity 50
windows=$(ql_probe "$arch" wait 1 20000 --title "Vyr Popup")
ql_check "pop-up: visible to a second process" test $? -eq 0
ql_check "pop-up: the program is still running while it shows" test ! -e "$QL_TMP/shown.rc"
line=$(printf '%s\n' "$windows" | head -n1)
ql_check_popup_window "pop-up" "$line"
ql_expect_eq "pop-up: width from --width 400" 400 "$(ql_field "$line" width)"
ql_expect_eq "pop-up: height from --height 100" 100 "$(ql_field "$line" height)"
ql_expect_eq "pop-up: alpha from --opacity 50" 128 "$(ql_field "$line" alpha)"
ql_bg_wait "$QL_TMP/shown"
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
ql_expect_eq "pop-up: exit status" 0 "$QL_BG_RC"
ql_check "pop-up: no error output ($(head -c 300 "$QL_TMP/shown.err"))" test ! -s "$QL_TMP/shown.err"
ql_check "pop-up: the program ran until the 2 s display time was over (${elapsed_ms} ms)" \
    test "$elapsed_ms" -ge 2000

# 5. The body from standard input, and the design size when no size is
# given. A click-away pop-up (--time 0) is closed from outside; the program
# then ends.
rm -f "$QL_TMP/stdin.rc"
loader=$QL_WINE64
[ "$arch" = x86 ] && loader=$QL_WINE32
(printf 'from <i>standard input</i>' | timeout --kill-after=5 "$QL_TIMEOUT" "$loader" "$cli" \
    --header "stdin" --body-file - --time 0 >"$QL_TMP/stdin.raw" 2>"$QL_TMP/stdin.err"
 echo $? >"$QL_TMP/stdin.rc") &
QL_BG_PID=$!
windows=$(ql_probe "$arch" wait 1 20000 --title "Vyr Popup")
ql_check "stdin body: a pop-up shows" test $? -eq 0
line=$(printf '%s\n' "$windows" | head -n1)
ql_expect_eq "stdin body: design width" 344 "$(ql_field "$line" width)"
ql_expect_eq "stdin body: design height" 82 "$(ql_field "$line" height)"
ql_expect_eq "stdin body: opaque without --opacity" 0 "$(ql_field "$line" layered)"
sleep 1
ql_check "stdin body: --time 0 keeps it (and the program) alive" test ! -e "$QL_TMP/stdin.rc"
ql_probe "$arch" close "$(ql_field "$line" hwnd)"
ql_bg_wait "$QL_TMP/stdin"
ql_expect_eq "stdin body: exit status once closed from outside" 0 "$QL_BG_RC"

# 6. --no-wait returns while the pop-up is up; a background copy keeps it
# alive until its display time is over. (Wine hands every child process
# the Unix stderr of its parent, so stderr goes to a file here, not to a
# pipe that would stay open.)
start=$(date +%s%N)
ql_wine "$arch" "$cli" --header "No wait" --body "in the background" --icon mail --time 3 --no-wait \
    >"$QL_TMP/nowait.out" 2>"$QL_TMP/nowait.err"
rc=$?
returned_ms=$(( ($(date +%s%N) - start) / 1000000 ))
ql_expect_eq "--no-wait: exit status" 0 "$rc"
windows=$(ql_probe "$arch" list --title "Vyr Popup")
ql_expect_eq "--no-wait: the pop-up is up after the program returned (${returned_ms} ms)" 1 \
    "$(printf '%s' "$windows" | grep -c .)"
ql_check "--no-wait: the pop-up closes on time" ql_probe "$arch" gone 15000 --title "Vyr Popup"

# The DLL of the other bitness beside the program: exit 1, and the
# system's text names the file instead of showing its "%1" insert.
other=x64
[ "$arch" = x64 ] && other=x86
mixed=$QL_TMP/mixed
mkdir -p "$mixed"
cp "$cli_exe" "$mixed/"
cp "$(ql_dll "$other")" "$QL_OUT_DIR/$other/Pelmark.css" "$mixed/"
ql_wine "$arch" "$(ql_winpath "$mixed/quenlow-popup.exe")" --header x >"$QL_TMP/out" 2>"$QL_TMP/err"
ql_expect_eq "other bitness: exit status" 1 "$?"
ql_check "other bitness: says so ($(head -c 300 "$QL_TMP/err"))" grep -qF "built for the other bitness" "$QL_TMP/err"
ql_check "other bitness: names the $other folder, whose program fits it" \
    grep -qF "run the quenlow-popup.exe of the package's $other folder" "$QL_TMP/err"
ql_check "other bitness: no insert left unfilled" bash -c '! grep -qF "%1" "$1"' _ "$QL_TMP/err"
ql_check "other bitness: the system's text names the DLL" \
    grep -qF ": Bad EXE format for $(ql_winpath "$mixed")" "$QL_TMP/err"

ql_finish
