#!/usr/bin/env bash
# Per-user registration of one bitness (x86|x64) through DllInstall:
# `regsvr32 /n /i:user` writes the class, ProgID, interface and type library
# under HKCU\Software\Classes only, with the same keys and values as
# machine-wide registration writes under HKLM\Software\Classes; `/n /u
# /i:user` removes exactly that. (Wine's COM looks classes up in the
# machine's keys only, so activation through the user's keys cannot be
# shown here; the keys are compared instead.)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach
ql_require_dll "$arch"
dll=$(ql_winpath "$(ql_dll "$arch")")
user_unregister() { ql_wine "$arch" regsvr32 /s /n /u /i:user "$dll"; }
for a in x86 x64; do
    ql_unregister "$a" >/dev/null 2>&1
    ql_wine "$a" regsvr32 /s /n /u /i:user "$(ql_winpath "$(ql_dll "$a")")" >/dev/null 2>&1
done
trap 'user_unregister; ql_unregister "$arch"; rm -rf "$QL_TMP"' EXIT
# A used profile has these container keys already; a fresh prefix does
# not, and registration would create them (they stay, as they do for the
# machine).
for view in x86 x64; do
    for key in CLSID Interface TypeLib; do
        ql_wine "$view" reg add "HKCU\\Software\\Classes\\$key" /f >/dev/null 2>&1
    done
done

# snapshot NAME ROOT VIEW: the registry below ROOT as that view's reg.exe
# exports it, one line per value ("[key]<tab>value"), sorted, so that two
# snapshots compare as sets.
snapshot() {
    local name=$1 root=$2 view=$3
    # Wine's reg.exe has been seen to fail an export once in a long run,
    # and succeed at once when asked again: one more try, said in the log.
    if ! ql_wine "$view" reg export "$root" "$(ql_winpath "$QL_TMP/$name.raw")" /y >/dev/null 2>"$QL_TMP/export.err"; then
        ql_log "reg export $root ($view view) failed ($(head -c 200 "$QL_TMP/export.err")); trying once more"
        ql_wine "$view" reg export "$root" "$(ql_winpath "$QL_TMP/$name.raw")" /y >/dev/null ||
            ql_die "reg export $root ($view view) failed twice"
    fi
    iconv -f UTF-16 -t UTF-8 "$QL_TMP/$name.raw" | tr -d '\r' |
        awk '/^Windows Registry/ || /^$/ { next } /^\[/ { key = $0; print key; next } { print key "\t" $0 }' |
        LC_ALL=C sort >"$QL_TMP/$name.txt"
}
# snapshot_all PREFIX: both roots in both views.
snapshot_all() {
    local view
    for view in x86 x64; do
        snapshot "$1.machine.$view" 'HKLM\Software\Classes' "$view"
        snapshot "$1.user.$view" 'HKCU\Software\Classes' "$view"
    done
}
# added BEFORE AFTER: lines in AFTER's snapshot that BEFORE's lacks.
added() { LC_ALL=C comm -13 "$QL_TMP/$1.txt" "$QL_TMP/$2.txt"; }
same() { cmp -s "$QL_TMP/$1.txt" "$QL_TMP/$2.txt"; }

snapshot_all before

# What machine-wide registration writes, as the reference.
ql_register "$arch" || ql_die "regsvr32 (machine) failed"
snapshot machine.machine.$arch 'HKLM\Software\Classes' "$arch"
# The view's own keys: the export also lists the other view's keys under
# Wow6432Node (the system's type library registration mirrors the
# interface there), which are not this registration's own.
added before.machine.$arch machine.machine.$arch | grep -viF '\Wow6432Node\' |
    LC_ALL=C sort -f >"$QL_TMP/machine-keys.txt"
ql_unregister "$arch"
ql_check "the machine-wide reference registration wrote keys" test -s "$QL_TMP/machine-keys.txt"

# Per-user registration.
ql_wine "$arch" regsvr32 /s /n /i:user "$dll"
ql_expect_eq "regsvr32 /n /i:user: exit status" 0 "$?"
snapshot_all user
for view in x86 x64; do
    ql_check "per-user: no machine key changed ($view view)" same before.machine.$view user.machine.$view
done
added before.user.$arch user.user.$arch >"$QL_TMP/user-keys.txt"
clsid='{27130C1B-B1CB-4A3F-8DF1-4ACFE065F44E}'
iid='{5B2BF6A3-DA2E-4455-805B-87E7F6A97A42}'
libid='{37A66A92-3EAB-4C9D-B692-BF1FC264B375}'
for key in "CLSID\\$clsid\\InprocServer32" 'Quenlow.Display\CLSID' "Interface\\$iid\\TypeLib" "TypeLib\\$libid\\1.0"; do
    ql_check "per-user: HKCU\\Software\\Classes\\$key written" \
        grep -qiF "[HKEY_CURRENT_USER\\Software\\Classes\\$key]" "$QL_TMP/user-keys.txt"
done
ql_check "per-user: the server path is this DLL" grep -qF "@=\"${dll//\\/\\\\}\"" "$QL_TMP/user-keys.txt"
# Same content as machine-wide, key for key and value for value (key names
# compare without regard to case, as the registry does).
sed 's/^\[HKEY_CURRENT_USER\\Software\\Classes/[HKEY_LOCAL_MACHINE\\Software\\Classes/I' \
    "$QL_TMP/user-keys.txt" | LC_ALL=C sort -f >"$QL_TMP/user-as-machine.txt"
diff -i "$QL_TMP/machine-keys.txt" "$QL_TMP/user-as-machine.txt" >"$QL_TMP/content.diff"
ql_check "per-user keys are the machine-wide keys under the user's root$(sed 's/^/\n    /' "$QL_TMP/content.diff" | head -20)" \
    test ! -s "$QL_TMP/content.diff"

# Registering again changes nothing; removal takes exactly what was added.
ql_wine "$arch" regsvr32 /s /n /i:user "$dll"
snapshot again.user.$arch 'HKCU\Software\Classes' "$arch"
ql_check "per-user: registering twice gives the same keys" same user.user.$arch again.user.$arch
user_unregister
ql_expect_eq "regsvr32 /n /u /i:user: exit status" 0 "$?"
snapshot_all removed
for root in machine user; do
    for view in x86 x64; do
        ql_check "after /u /i:user: the $root classes are as before ($view view)" \
            same before.$root.$view removed.$root.$view
    done
done

# An unknown mode is refused and writes nothing.
ql_wine "$arch" regsvr32 /s /n /i:everyone "$dll"
ql_check "regsvr32 /n /i:everyone fails" test $? -ne 0
snapshot unknown.user.$arch 'HKCU\Software\Classes' "$arch"
ql_check "regsvr32 /n /i:everyone writes nothing" same before.user.$arch unknown.user.$arch

ql_finish
