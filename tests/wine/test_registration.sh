#!/usr/bin/env bash
# regsvr32 and regsvr32 /u of one bitness (x86|x64): registration writes
# the class, ProgID, interface and type library keys, and unregistration
# leaves the registry exactly as it was, in both registry views.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach
ql_require_dll "$arch"
ql_unregister x86 >/dev/null 2>&1
ql_unregister x64 >/dev/null 2>&1
trap 'ql_unregister "$arch"; ql_cleanup_tmp' EXIT

clsid='{27130C1B-B1CB-4A3F-8DF1-4ACFE065F44E}'
iid='{5B2BF6A3-DA2E-4455-805B-87E7F6A97A42}'
libid='{37A66A92-3EAB-4C9D-B692-BF1FC264B375}'
marshaler='{00020424-0000-0000-C000-000000000046}'

# snapshot NAME: the machine's and the user's classes as both views see
# them, in UTF-8.
snapshot() {
    local view key i=0
    : >"$QL_TMP/$1.reg"
    for view in x64 x86; do
        for key in 'HKLM\Software\Classes' 'HKCU\Software'; do
            i=$((i + 1))
            ql_wine "$view" reg export "$key" "$(ql_winpath "$QL_TMP/$1.$i.raw")" /y >/dev/null ||
                ql_die "reg export $key ($view view) failed"
            iconv -f UTF-16 -t UTF-8 "$QL_TMP/$1.$i.raw" | tr -d '\r' >>"$QL_TMP/$1.reg"
        done
    done
}

# value VIEW KEY [NAME]: one registry value as the view's reg.exe reads it.
value() {
    local view=$1 key=$2 name=${3:-}
    local args=(/ve)
    [ -n "$name" ] && args=(/v "$name")
    ql_wine "$view" reg query "$key" "${args[@]}" 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *[^ ].*    REG_SZ    //p' | head -n1
}

snapshot before

ql_register "$arch"
ql_expect_eq "regsvr32 exit status" 0 "$?"
dllpath=$(ql_winpath "$(ql_dll "$arch")")
platform=win64
[ "$arch" = x86 ] && platform=win32

# Each registered value, read in the view of the DLL's own bitness.
checks=(
    "HKCR\\CLSID\\$clsid||Quenlow.Display"
    "HKCR\\CLSID\\$clsid\\InprocServer32||$dllpath"
    "HKCR\\CLSID\\$clsid\\InprocServer32|ThreadingModel|Apartment"
    "HKCR\\CLSID\\$clsid\\ProgID||Quenlow.Display"
    "HKCR\\CLSID\\$clsid\\TypeLib||$libid"
    "HKCR\\CLSID\\$clsid\\Version||1.0"
    "HKCR\\Quenlow.Display\\CLSID||$clsid"
    "HKCR\\Interface\\$iid\\ProxyStubClsid32||$marshaler"
    "HKCR\\Interface\\$iid\\TypeLib||$libid"
    "HKCR\\TypeLib\\$libid\\1.0\\409\\$platform||$dllpath"
    "HKCR\\TypeLib\\$libid\\1.0\\0\\$platform||$dllpath"
)
for c in "${checks[@]}"; do
    IFS='|' read -r key name expected <<<"$c"
    ql_expect_eq "registered: $key ${name:-(default)}" "$expected" "$(value "$arch" "$key" "$name")"
done

# The snapshots see the registration (so the comparison below means
# something).
snapshot registered
ql_check "a snapshot while registered holds the class" grep -qF "\\CLSID\\$clsid\\InprocServer32]" "$QL_TMP/registered.reg"
ql_check "a snapshot while registered differs from the one before" \
    test "$(md5sum <"$QL_TMP/before.reg")" != "$(md5sum <"$QL_TMP/registered.reg")"

# The other view must not see this bitness's class.
other=x64
[ "$arch" = x64 ] && other=x86
ql_check "the $other view has no InprocServer32 of the $arch DLL" \
    test "$(value "$other" "HKCR\\CLSID\\$clsid\\InprocServer32")" != "$dllpath"

ql_unregister "$arch"
ql_expect_eq "regsvr32 /u exit status" 0 "$?"
snapshot after
if diff -u "$QL_TMP/before.reg" "$QL_TMP/after.reg" >"$QL_TMP/diff.txt"; then
    ql_check "the registry after regsvr32 /u equals the one before regsvr32" true
else
    head -n 60 "$QL_TMP/diff.txt"
    ql_check "the registry after regsvr32 /u equals the one before regsvr32" false
fi

# Unregistering what is not registered changes nothing and succeeds.
ql_unregister "$arch"
ql_expect_eq "a second regsvr32 /u exit status" 0 "$?"

ql_finish
