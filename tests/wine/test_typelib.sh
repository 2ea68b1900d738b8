#!/usr/bin/env bash
# The DLL's own description, for one bitness (x86|x64): the type library
# embedded as resource TYPELIB 1 and the version resource, read back through
# the platform's LoadTypeLibEx and version API.
#
# Reading the numbers below: kind 4 dispatch, 3 interface, 5 coclass;
# typeflags 0x2 creatable, 0x10 hidden, 0x40 dual, 0x80 non-extensible,
# 0x100 OLE automation, 0x1000 dispatchable (the dispatch half of a dual
# interface does not repeat 0x100); invkind 1 method, 4 property put;
# paramflags 3 in and out; vt2 16-bit, vt3 32-bit, vt8 string, ptr() by
# reference, vt24 void, vt25 HRESULT; names=1 means no parameter names;
# implflags 1 default, 3 default source (the events); kind 0 an
# enumeration; vt29 a user type (the enumeration), vt11 a COM boolean;
# paramflags A out and retval; library flags 8: the loader read it from a file
# image. The IDispatch methods inherited from stdole are left
# out of the comparison.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach
ql_require_dll "$arch"
tool=$(ql_tool "$arch" tlbinfo)
ql_require_file "$tool"

ql_wine "$arch" "$(ql_winpath "$tool")" "$(ql_winpath "$(ql_dll "$arch")")" | tr -d '\r' \
    >"$QL_TMP/actual.full"
ql_expect_eq "tlbinfo exit status" 0 "${PIPESTATUS[0]}"
grep -vE 'memid=600[01]' "$QL_TMP/actual.full" | grep -v '^syskind=' >"$QL_TMP/actual"

syskind=3   # SYS_WIN64
[ "$arch" = x86 ] && syskind=1   # SYS_WIN32
ql_expect_eq "library syskind" "syskind=$syskind" "$(grep '^syskind=' "$QL_TMP/actual.full")"

cat >"$QL_TMP/expected" <<'TEXT'
resource TYPELIB 1 present
library guid={37A66A92-3EAB-4C9D-B692-BF1FC264B375} version=1.0 lcid=409 flags=8
  name=Quenlow doc=(none) helpfile=(none) helpcontext=0
  name=_Display doc=(none) helpfile=(none) helpcontext=0
typeinfo guid={5B2BF6A3-DA2E-4455-805B-87E7F6A97A42} kind=4 version=1.0 typeflags=10D0 funcs=15 vars=0 impltypes=1
  implements IDispatch from stdole implflags=0
  func Icon memid=68030006 invkind=4 funckind=4 callconv=4 slot=7 names=1 result=vt24 flags=0 params=1 [ptr(vt2) paramflags=3]
  func Header memid=68030005 invkind=4 funckind=4 callconv=4 slot=8 names=1 result=vt24 flags=0 params=1 [ptr(vt8) paramflags=3]
  func Body memid=68030004 invkind=4 funckind=4 callconv=4 slot=9 names=1 result=vt24 flags=0 params=1 [ptr(vt8) paramflags=3]
  func DisplayTimeSeconds memid=68030003 invkind=4 funckind=4 callconv=4 slot=10 names=1 result=vt24 flags=0 params=1 [ptr(vt3) paramflags=3]
  func PopupHeight memid=68030002 invkind=4 funckind=4 callconv=4 slot=11 names=1 result=vt24 flags=0 params=1 [ptr(vt3) paramflags=3]
  func PopupWidth memid=68030001 invkind=4 funckind=4 callconv=4 slot=12 names=1 result=vt24 flags=0 params=1 [ptr(vt3) paramflags=3]
  func TransparencyLevel memid=68030000 invkind=4 funckind=4 callconv=4 slot=13 names=1 result=vt24 flags=0 params=1 [ptr(vt2) paramflags=3]
  func Popup memid=60030007 invkind=1 funckind=4 callconv=4 slot=14 names=1 result=vt24 flags=0 params=0
  dual-interface guid={5B2BF6A3-DA2E-4455-805B-87E7F6A97A42} kind=3 version=1.0 typeflags=11D0 funcs=8 vars=0 impltypes=1
  implements IDispatch from stdole implflags=0
  func Icon memid=68030006 invkind=4 funckind=1 callconv=4 slot=7 names=1 result=vt25 flags=0 params=1 [ptr(vt2) paramflags=3]
  func Header memid=68030005 invkind=4 funckind=1 callconv=4 slot=8 names=1 result=vt25 flags=0 params=1 [ptr(vt8) paramflags=3]
  func Body memid=68030004 invkind=4 funckind=1 callconv=4 slot=9 names=1 result=vt25 flags=0 params=1 [ptr(vt8) paramflags=3]
  func DisplayTimeSeconds memid=68030003 invkind=4 funckind=1 callconv=4 slot=10 names=1 result=vt25 flags=0 params=1 [ptr(vt3) paramflags=3]
  func PopupHeight memid=68030002 invkind=4 funckind=1 callconv=4 slot=11 names=1 result=vt25 flags=0 params=1 [ptr(vt3) paramflags=3]
  func PopupWidth memid=68030001 invkind=4 funckind=1 callconv=4 slot=12 names=1 result=vt25 flags=0 params=1 [ptr(vt3) paramflags=3]
  func TransparencyLevel memid=68030000 invkind=4 funckind=1 callconv=4 slot=13 names=1 result=vt25 flags=0 params=1 [ptr(vt2) paramflags=3]
  func Popup memid=60030007 invkind=1 funckind=1 callconv=4 slot=14 names=1 result=vt25 flags=0 params=0
  name=CloseReason doc=(none) helpfile=(none) helpcontext=0
typeinfo guid={8E0C2B41-6A7D-4F3E-9C55-1D2A4B7E9F10} kind=0 version=1.0 typeflags=0 funcs=0 vars=4 impltypes=0
  name=_Display2 doc=(none) helpfile=(none) helpcontext=0
typeinfo guid={D3B5E7A1-2C4F-4E8B-9A61-7F0C3D5B8E24} kind=4 version=1.0 typeflags=10D0 funcs=16 vars=0 impltypes=1
  implements IDispatch from stdole implflags=0
  func Icon memid=68030006 invkind=4 funckind=4 callconv=4 slot=7 names=1 result=vt24 flags=0 params=1 [ptr(vt2) paramflags=3]
  func Header memid=68030005 invkind=4 funckind=4 callconv=4 slot=8 names=1 result=vt24 flags=0 params=1 [ptr(vt8) paramflags=3]
  func Body memid=68030004 invkind=4 funckind=4 callconv=4 slot=9 names=1 result=vt24 flags=0 params=1 [ptr(vt8) paramflags=3]
  func DisplayTimeSeconds memid=68030003 invkind=4 funckind=4 callconv=4 slot=10 names=1 result=vt24 flags=0 params=1 [ptr(vt3) paramflags=3]
  func PopupHeight memid=68030002 invkind=4 funckind=4 callconv=4 slot=11 names=1 result=vt24 flags=0 params=1 [ptr(vt3) paramflags=3]
  func PopupWidth memid=68030001 invkind=4 funckind=4 callconv=4 slot=12 names=1 result=vt24 flags=0 params=1 [ptr(vt3) paramflags=3]
  func TransparencyLevel memid=68030000 invkind=4 funckind=4 callconv=4 slot=13 names=1 result=vt24 flags=0 params=1 [ptr(vt2) paramflags=3]
  func Popup memid=60030007 invkind=1 funckind=4 callconv=4 slot=14 names=1 result=vt24 flags=0 params=0
  func ShowPopup memid=60040000 invkind=1 funckind=4 callconv=4 slot=15 names=1 result=vt3 flags=0 params=0
  dual-interface guid={D3B5E7A1-2C4F-4E8B-9A61-7F0C3D5B8E24} kind=3 version=1.0 typeflags=11D0 funcs=1 vars=0 impltypes=1
  implements _Display from Quenlow implflags=0
  func ShowPopup memid=60040000 invkind=1 funckind=1 callconv=4 slot=15 names=2 result=vt25 flags=0 params=1 [ptr(vt3) paramflags=A]
  name=__Display doc=(none) helpfile=(none) helpcontext=0
typeinfo guid={6F4A2C8E-3B1D-4A7F-B2E5-9C0D1E3F5A67} kind=4 version=0.0 typeflags=1010 funcs=4 vars=0 impltypes=1
  implements IDispatch from stdole implflags=0
  func Shown memid=00000001 invkind=1 funckind=4 callconv=4 slot=0 names=2 result=vt24 flags=0 params=1 [vt3 paramflags=1]
  func Clicked memid=00000002 invkind=1 funckind=4 callconv=4 slot=0 names=2 result=vt24 flags=0 params=1 [vt3 paramflags=1]
  func LinkClicked memid=00000003 invkind=1 funckind=4 callconv=4 slot=0 names=4 result=vt24 flags=0 params=3 [vt3 paramflags=1] [vt8 paramflags=1] [ptr(vt11) paramflags=3]
  func Closed memid=00000004 invkind=1 funckind=4 callconv=4 slot=0 names=3 result=vt24 flags=0 params=2 [vt3 paramflags=1] [vt29 paramflags=1]
  name=Display doc=(none) helpfile=(none) helpcontext=0
typeinfo guid={27130C1B-B1CB-4A3F-8DF1-4ACFE065F44E} kind=5 version=1.0 typeflags=2 funcs=0 vars=0 impltypes=3
  implements _Display from Quenlow implflags=1
  implements _Display2 from Quenlow implflags=0
  implements __Display from Quenlow implflags=3
version file=1.0.0.11 product=1.0.0.11
version translation=0409,1200
version FileVersion=1.00.0011
version ProductVersion=1.00.0011
version InternalName=Quenlow
version OriginalFilename=Quenlow.dll
TEXT
ql_check "type library and version resource as designed (diff above if not)" \
    diff -u "$QL_TMP/expected" "$QL_TMP/actual"
ql_finish
