#!/usr/bin/env bash
# A caller in a multithreaded apartment (harden.exe mta, one bitness:
# x86|x64) creates the object, writes its properties and calls Popup
# through COM's marshaling: the pop-up stands on COM's host thread (not
# the caller's, which never pumps) and closes on time. Registering the
# other bitness beside it and then unregistering this one leaves the other
# registration whole.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
ql_not() { ! "$@"; }
ql_quiet() { "$@" >/dev/null 2>&1; }
arch=${1:?x86 or x64}
other=x64
[ "$arch" = x64 ] && other=x86
ql_attach_registered "$arch" harden
harden=$(ql_winpath "$(ql_tool "$arch" harden)")
libid='{37A66A92-3EAB-4C9D-B692-BF1FC264B375}'

out=$QL_TMP/mta.out
ql_wine "$arch" "$harden" mta | tr -d '\r' >"$out"
for name in CoInitializeEx CoCreateInstance Body DisplayTimeSeconds Popup; do
    ql_expect_eq "MTA caller: $name succeeded" "hr $name 0x00000000" "$(grep "^hr $name " "$out")"
done
line=$(grep '^popup-seen=' "$out")
ql_expect_eq "MTA caller: a pop-up stands" 1 "$(ql_field "$line" popup-seen)"
ql_expect_eq "MTA caller: on another thread than the caller's" 1 "$(ql_field "$line" other-thread)"
closed=$(sed -n 's/^closed-ms=//p' "$out")
# One second of display after a slide-in of well under a second; the
# bound leaves room for a loaded machine.
ql_check "MTA caller: the pop-up closes on time ($closed ms)" test "${closed%.*}" -ge 900 -a "${closed%.*}" -le 15000

# The neutral entry of one bitness goes with it; the other's stays.
ql_register "$other" || ql_die "regsvr32 $other failed"
ql_unregister "$arch"
platform=win64
[ "$other" = x86 ] && platform=win32
for locale in 0 409; do
    ql_check "after /u of $arch the $other DLL is still registered under locale $locale" \
        ql_quiet ql_wine "$other" reg query "HKCR\\TypeLib\\$libid\\1.0\\$locale\\$platform" /ve
done
ql_unregister "$other"
ql_check "once both are unregistered no type library key is left" \
    ql_not ql_quiet ql_wine "$arch" reg query "HKCR\\TypeLib\\$libid"
ql_finish
