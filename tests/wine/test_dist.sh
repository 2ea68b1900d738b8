#!/usr/bin/env bash
# The package from `make dist`, unpacked into a temporary folder and used
# from there in a fresh Wine prefix of its own, where nothing was ever
# registered: its checksums hold, the CLI and the registration-free C++
# example of both bitnesses show pop-ups as they stand, and the VBScript
# example runs once the DLL beside it is registered.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
ql_attach
version=$(sed -n 's/^project(Quenlow VERSION \([0-9.]*\).*/\1/p' "$QL_SOURCE_DIR/CMakeLists.txt")
zip=$QL_OUT_DIR/dist/quenlow-$version.zip
[ -f "$zip" ] || ql_die "$zip is missing: run make dist"

# 1. The zip: one top folder named after the version, checksums that hold
# for every file in it, and everything a user needs.
unzip -q "$zip" -d "$QL_TMP/unpacked" || ql_die "unzip failed"
ql_expect_eq "the zip holds one folder, quenlow-$version" "quenlow-$version" "$(ls "$QL_TMP/unpacked")"
pkg=$QL_TMP/unpacked/quenlow-$version
(cd "$pkg" && sha256sum --quiet -c SHA256SUMS) >"$QL_TMP/sums.out" 2>&1
sums_rc=$?
ql_expect_eq "SHA256SUMS holds ($(head -c 300 "$QL_TMP/sums.out"))" 0 "$sums_rc"
ql_expect_eq "SHA256SUMS lists every other file" \
    "$(cd "$pkg" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)" \
    "$(sed 's/^[0-9a-f]*  //' "$pkg/SHA256SUMS")"
missing=""
for f in README.md LICENSE SHA256SUMS include/Quenlow.idl examples/hello.vbs examples/hello.js \
    examples/hello.ps1 examples/Hello.cs examples/Quenlow.bas examples/cpp/hello.cpp \
    examples/cpp/quenlow-hello.exe.manifest \
    {x86,x64}/{Quenlow.dll,Pelmark.css,quenlow-popup.exe,Quenlow.X.manifest,quenlow-hello.exe,quenlow-hello.exe.manifest}; do
    [ -f "$pkg/$f" ] || missing+=" $f"
done
ql_expect_eq "the package holds every file a user needs (missing:$missing)" "" "$missing"
unlinked=""
for link in $(grep -oE '\]\([^)#[:space:]]+\)' "$pkg/README.md" | sed 's/^](//; s/)$//' | grep -vE '^[a-z]+:'); do
    [ -f "$pkg/$link" ] || unlinked+=" $link"
done
ql_expect_eq "every file the packed README links is in the package (missing:$unlinked)" "" "$unlinked"
# The packed README speaks to someone with the zip: no make targets, and
# its first section is the quick start.
ql_check "the packed README names no make target" bash -c '! grep -qE "make (demo|test|dll|setup)" "$1"' _ "$pkg/README.md"
ql_expect_eq "the packed README opens with the quick start" "## Quick start on Windows" \
    "$(grep -m1 '^## ' "$pkg/README.md" | tr -d '\r')"
# machine FILE: the PE machine field (14c i386, 8664 x86-64).
machine() {
    local pe
    pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' '
}
ql_expect_eq "x86/Quenlow.dll is a 32-bit DLL" 014c "$(machine "$pkg/x86/Quenlow.dll")"
ql_expect_eq "x64/Quenlow.dll is a 64-bit DLL" 8664 "$(machine "$pkg/x64/Quenlow.dll")"

# 2. A fresh prefix, on the same display.
export WINEPREFIX=$QL_TMP/prefix
QL_STATE=$QL_TMP/state
mkdir -p "$QL_STATE"
trap '"$QL_WINESERVER" -k 2>/dev/null; "$QL_WINESERVER" -w 2>/dev/null; rm -rf "$QL_TMP"' EXIT
ql_make_prefix
"$QL_WINESERVER" -p
popups_seen() { ql_probe "$1" wait "$2" 20000 --title "Vyr Popup" >/dev/null; }
dismiss_box() { ql_probe "$1" msgbox 20000 --title "Quenlow example" >/dev/null; }
class_absent() { ! ql_wine "$1" reg query 'HKCR\CLSID\{27130C1B-B1CB-4A3F-8DF1-4ACFE065F44E}' >/dev/null 2>&1; }

for arch in x86 x64; do
    folder=$pkg/$arch
    ql_check "fresh prefix: Quenlow is not registered ($arch view)" class_absent "$arch"

    # The CLI, straight from the unpacked folder.
    ql_bg "$QL_TMP/cli.$arch" "$arch" "$(ql_winpath "$folder/quenlow-popup.exe")" --header "From the zip" \
        --body "<b>$arch</b> package" --icon information --time 1
    ql_check "package $arch: the CLI's pop-up shows" popups_seen "$arch" 1
    ql_bg_wait "$QL_TMP/cli.$arch"
    ql_expect_eq "package $arch: the CLI exits 0 ($(head -c 300 "$QL_TMP/cli.$arch.err"))" 0 "$QL_BG_RC"

    # The C++ example through its manifests.
    ql_bg "$QL_TMP/cpp.$arch" "$arch" "$(ql_winpath "$folder/quenlow-hello.exe")" 1
    ql_check "package $arch: the registration-free C++ example's pop-up shows" \
        popups_seen "$arch" 1
    ql_bg_wait "$QL_TMP/cpp.$arch"
    ql_expect_eq "package $arch: the C++ example exits 0 ($(head -c 300 "$QL_TMP/cpp.$arch.err"))" 0 "$QL_BG_RC"

    # The VBScript example, after regsvr32 of the unpacked DLL.
    ql_wine "$arch" regsvr32 /s "$(ql_winpath "$folder/Quenlow.dll")"
    ql_expect_eq "package $arch: regsvr32 exit status" 0 "$?"
    ql_bg "$QL_TMP/vbs.$arch" "$arch" cscript //nologo "$(ql_winpath "$pkg/examples/hello.vbs")"
    ql_check "package $arch: hello.vbs shows its three pop-ups" popups_seen "$arch" 3
    ql_check "package $arch: hello.vbs's box is dismissed" dismiss_box "$arch"
    ql_bg_wait "$QL_TMP/vbs.$arch"
    ql_expect_eq "package $arch: cscript exit status ($(cat "$QL_TMP/vbs.$arch" "$QL_TMP/vbs.$arch.err" | head -c 300))" 0 \
        "$QL_BG_RC"
    ql_wine "$arch" regsvr32 /s /u "$(ql_winpath "$folder/Quenlow.dll")"
    ql_check "package $arch: unregistered again" class_absent "$arch"
done

ql_finish
