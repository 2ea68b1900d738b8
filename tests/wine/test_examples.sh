#!/usr/bin/env bash
# The examples that run under Wine, for one bitness (x86|x64): hello.vbs
# under cscript, hello.js under wscript and the early-bound C++ example, registered
# machine-wide; then the C++ example again with nothing registered,
# through the registration-free manifests. (The PowerShell, C# and VBA
# examples are checked against the type library by check_examples.py.)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach
ql_require_dll "$arch"
hello_exe=$QL_OUT_DIR/$arch/quenlow-hello.exe
ql_require_file "$hello_exe"
examples=$QL_SOURCE_DIR/examples
ql_register_for_test "$arch"
ql_read_work_area "$arch"

dismiss_box() { ql_probe "$arch" msgbox 20000 --title "Quenlow example" >/dev/null; }

# run_script NAME POPUPS: the example under cscript; its pop-ups seen by a
# second process, its closing box dismissed. Sets $windows.
run_script() {
    local name=$1 count=$2 out=$QL_TMP/$1.out
    ql_bg "$out" "$arch" cscript //nologo "$(ql_winpath "$examples/$name")"
    windows=$(ql_probe "$arch" wait "$count" 20000 --title "Vyr Popup")
    ql_check "$name: $count pop-up(s) visible to a second process" test $? -eq 0
    ql_check "$name: its closing box shows" dismiss_box
    ql_bg_wait "$out"
    ql_expect_eq "$name: cscript exit status" 0 "$QL_BG_RC"
    ql_check "$name: no script error ($(cat "$out" "$out.err" | head -c 300 | tr '\n' ' '))" \
        test ! -s "$out" -a ! -s "$out.err"
}

run_script hello.vbs 3
# The third pop-up is 1800 twips (120 px) high and 90 % opaque.
line=$(ql_popup_line "$windows" height 120)
ql_check_popup_window "hello.vbs: the tall pop-up" "$line"
ql_expect_eq "hello.vbs: the tall pop-up is layered" 1 "$(ql_field "$line" layered)"
ql_expect_eq "hello.vbs: two pop-ups of the design height" 2 \
    "$(printf '%s\n' "$windows" | grep -cP '\theight=82\t')"

# hello.js under wscript, waiting in WScript.Echo's box: its pop-up must
# rise into the bottom slot, become top-most and close after its 6 s,
# while the script still waits.
out=$QL_TMP/hello.js.out
ql_bg "$out" "$arch" wscript //nologo "$(ql_winpath "$examples/hello.js")"
windows=$(ql_probe "$arch" wait 1 20000 --title "Vyr Popup" --topmost --stable 300)
ql_check "hello.js: the pop-up rises and becomes top-most" test $? -eq 0
risen=$(date +%s%N)
line=$(printf '%s\n' "$windows" | head -n1)
ql_check_popup_window "hello.js: the pop-up" "$line"
ql_expect_eq "hello.js: it stands in the bottom slot" "$work_bottom" \
    "$(( $(ql_field "$line" top) + $(ql_field "$line" height) ))"
ql_check "hello.js: it closes on its display time" ql_probe "$arch" gone 20000 --title "Vyr Popup"
shown_ms=$(( ($(date +%s%N) - risen) / 1000000 ))
# The probes take their share of the 6 s; a pop-up closing at once or on
# the first re-stack stands far less.
ql_check "hello.js: not long before its 6 s (it stood ${shown_ms} ms)" test "$shown_ms" -ge 3000
box=$(ql_probe "$arch" msgbox 20000 --title "Windows Script Host")
ql_expect_eq "hello.js: the script still waits in its box" "A pop-up is showing. Click OK to end the example." \
    "$(ql_field "$box" text)"
ql_bg_wait "$out"
ql_expect_eq "hello.js: wscript exit status" 0 "$QL_BG_RC"

# run_cpp NAME FOLDER: the C++ example from FOLDER, showing its pop-up for
# 1 s; it prints "shown" and exits 0.
run_cpp() {
    local name=$1 folder=$2 out=$QL_TMP/$1.out
    ql_bg "$out" "$arch" "$(ql_winpath "$folder/quenlow-hello.exe")" 1
    windows=$(ql_probe "$arch" wait 1 20000 --title "Vyr Popup")
    ql_check "$name: a pop-up is visible to a second process" test $? -eq 0
    ql_check_popup_window "$name: the pop-up" "$(printf '%s\n' "$windows" | head -n1)"
    ql_bg_wait "$out"
    ql_expect_eq "$name: exit status ($(head -c 300 "$out.err"))" 0 "$QL_BG_RC"
    ql_expect_eq "$name: output" shown "$(cat "$out")"
    ql_check "$name: its pop-up is gone when it has ended" ql_probe "$arch" gone 5000 --title "Vyr Popup"
}

# The C++ example on its own, found through the registry.
mkdir -p "$QL_TMP/registered"
cp "$hello_exe" "$QL_TMP/registered/"
run_cpp "C++ (registered)" "$QL_TMP/registered"

# Nothing registered: the manifests beside the program find the class.
ql_unregister "$arch"
class_absent() { ! ql_wine "$arch" reg query 'HKCR\CLSID\{27130C1B-B1CB-4A3F-8DF1-4ACFE065F44E}' >/dev/null 2>&1; }
ql_check "unregistered: the class is gone from the registry" class_absent
# With nothing registered the scripts say what to check, and fail; Wine's
# script host would show nothing.
for script in hello.vbs hello.js; do
    ql_wine "$arch" cscript //nologo "$(ql_winpath "$examples/$script")" >"$QL_TMP/unreg.out" 2>&1
    ql_expect_eq "$script, nothing registered: exit status" 1 "$?"
    ql_check "$script, nothing registered: says so ($(head -c 200 "$QL_TMP/unreg.out" | tr '\r\n' '  '))" \
        grep -qF "Quenlow.Display could not be created" "$QL_TMP/unreg.out"
    ql_check "$script, nothing registered: names the DLL of its bitness" grep -qF "x64\\Quenlow.dll for a 64-bit host" "$QL_TMP/unreg.out"
done
folder=$QL_TMP/regfree
mkdir -p "$folder"
cp "$(ql_dll "$arch")" "$QL_OUT_DIR/$arch/Pelmark.css" "$hello_exe" "$folder/"
cp "$QL_SOURCE_DIR/component/win32/Quenlow.X.manifest" "$QL_SOURCE_DIR/examples/cpp/quenlow-hello.exe.manifest" \
    "$folder/"
run_cpp "C++ (registration-free)" "$folder"
# Without the application's manifest the same program finds nothing: it was
# the manifest that made the class available.
rm "$folder/quenlow-hello.exe.manifest"
ql_wine "$arch" "$(ql_winpath "$folder/quenlow-hello.exe")" 1 >/dev/null 2>"$QL_TMP/noman.err"
ql_expect_eq "C++ without its manifest: exit status" 1 "$?"
ql_check "C++ without its manifest: class not registered (0x80040154)" grep -qF 0x80040154 "$QL_TMP/noman.err"

ql_finish
