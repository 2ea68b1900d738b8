#!/usr/bin/env bash
# A compiled C++ host (host.exe, one bitness: x86|x64) creates the object
# through CoCreateInstance and the generated header, writes the properties
# through the virtual table, calls Popup and pumps messages. A second
# process sees the pop-up; the DLL stays loaded while its pop-ups live and
# may go once they have closed.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach_registered "$arch" host
host=$(ql_winpath "$(ql_tool "$arch" host)")

# 1. Every property through the vtable, then Popup; the pop-up has the
# requested size (6000 x 1500 twips = 400 x 100 px) and alpha (50 % -> 128).
out=$QL_TMP/host.out
ql_bg "$out" "$arch" "$host" --icon 3 --header "Host header" --body "<i>from the C++ host</i>" \
    --time 0 --height 1500 --width 6000 --transparency 50 --pump 30000 --until-closed
windows=$(ql_probe "$arch" wait 1 20000 --title "Vyr Popup")
ql_check "host: a pop-up is visible to a second process" test $? -eq 0
line=$(printf '%s\n' "$windows" | head -n1)
ql_check_popup_window "host pop-up" "$line"
ql_expect_eq "host pop-up: width" 400 "$(ql_field "$line" width)"
ql_expect_eq "host pop-up: height" 100 "$(ql_field "$line" height)"
ql_expect_eq "host pop-up: alpha" 128 "$(ql_field "$line" alpha)"
ql_probe "$arch" close "$(ql_field "$line" hwnd)"
ql_bg_wait "$out"
ql_check "host: its thread saw the pop-up close" grep -qx closed "$out"
ql_expect_eq "host: exit status" 0 "$QL_BG_RC"
for name in CoCreateInstance Icon Header Body DisplayTimeSeconds PopupHeight PopupWidth \
    TransparencyLevel Popup; do
    ql_expect_eq "host: $name succeeded" "hr $name 0x00000000" "$(grep "^hr $name " "$out")"
done

# 2. The design pop-up of a host that writes nothing: 344 x 82, opaque.
ql_bg "$out" "$arch" "$host" --pump 30000 --until-closed
windows=$(ql_probe "$arch" wait 1 20000 --title "Vyr Popup")
line=$(printf '%s\n' "$windows" | head -n1)
ql_check_popup_window "default pop-up" "$line"
ql_expect_eq "default pop-up: width" 344 "$(ql_field "$line" width)"
ql_expect_eq "default pop-up: height" 82 "$(ql_field "$line" height)"
ql_expect_eq "default pop-up: not layered" 0 "$(ql_field "$line" layered)"
ql_probe "$arch" close "$(ql_field "$line" hwnd)"
ql_check "default pop-up: WM_CLOSE from another process closes it" \
    ql_probe "$arch" gone 5000 --title "Vyr Popup"
ql_bg_wait "$out"
ql_expect_eq "default host: exit status" 0 "$QL_BG_RC"

# 3. Unloading: a pop-up that closes 1 s after its slide-in keeps the DLL
# loaded after the object is released; once it has closed, COM may unload
# the DLL.
ql_bg "$out" "$arch" "$host" --time 1 --pump 800 --check-unload 4000
ql_bg_wait "$out"
ql_expect_eq "unload host: exit status" 0 "$QL_BG_RC"
ql_expect_eq "the DLL stays while its pop-up lives" "loaded-with-popups=1" \
    "$(grep '^loaded-with-popups=' "$out")"
ql_expect_eq "the DLL may unload once its pop-ups have closed" "loaded-after-close=0" \
    "$(grep '^loaded-after-close=' "$out")"

ql_finish
