#!/usr/bin/env bash
# A pop-up whose start-up failed (DisplayTimeSeconds = 66) stands where the
# system puts a new overlapped window by default, not at the screen's
# top-left corner. The host is started with a start-up position
# (STARTF_USEPOSITION), which the system uses as that default; the pop-up
# shows there once the error box is closed, and stays there.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
arch=x86
ql_motion_attach "$arch"
launcher=$(ql_tool "$arch" launch_at)
ql_require_file "$launcher"

x=210; y=170
ql_bg "$QL_TMP/host.out" "$arch" "$(ql_winpath "$launcher")" "$x" "$y" \
    "$(ql_winpath "$(ql_tool "$arch" host2)")" --time 66 --header "Failed start-up" --pump 6000
box=$(ql_probe "$arch" msgbox 30000 --title Error)
ql_check "the start-up error box shows ($(printf '%s' "$box" | head -c 80))" test -n "$box"
# The untagged pop-up: a visible frameless window of the pop-up's class.
line=$(ql_probe "$arch" wait 1 10000 --class QuenlowForm --stable 400 | head -n1)
ql_check "the failed pop-up is shown" test -n "$line"
ql_expect_eq "it stands at the system's default position for a new window" "$x,$y" \
    "$(ql_field "$line" left),$(ql_field "$line" top)"
ql_expect_eq "its title carries no tag" "" "$(ql_field "$line" title)"
sleep 0.5
line=$(ql_probe "$arch" list --class QuenlowForm | head -n1)
ql_expect_eq "it stays there" "$x,$y" "$(ql_field "$line" left),$(ql_field "$line" top)"
ql_close_all_popups "$arch" 2>/dev/null || true
for hwnd in $(ql_probe "$arch" list --class QuenlowForm | sed 's/^hwnd=\([^\t]*\).*/\1/'); do ql_probe "$arch" close "$hwnd"; done
ql_bg_wait "$QL_TMP/host.out"
ql_finish
