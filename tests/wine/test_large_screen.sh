#!/usr/bin/env bash
# A 2560 x 1440 screen (its own Xvfb and a fresh prefix): the work area no
# longer fits 16-bit twips at 96 dpi, and pop-ups of both bitnesses still
# stand in its corner, one stack, with no error box.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
ql_attach
ql_require_motion_tools x86 x64
export WINEPREFIX=$QL_TMP/prefix
QL_STATE=$QL_TMP/state
QL_SCREEN=2560x1440x24
mkdir -p "$QL_STATE"
trap '"$QL_WINESERVER" -k 2>/dev/null; "$QL_WINESERVER" -w 2>/dev/null; ql_stop_xvfb; ql_cleanup_tmp' EXIT
ql_start_xvfb
ql_make_prefix
"$QL_WINESERVER" -p >/dev/null 2>&1 </dev/null
for arch in x86 x64; do ql_register "$arch" || ql_die "regsvr32 $arch failed"; done
ql_read_work_area x86
ql_expect_eq "the work area is the large screen's width" 2560 "$work_right"

ql_host2 A x86 --count 2 --time 0 --pump 30000 --until-closed
ql_settle 2
ql_host2 B x64 --count 1 --time 0 --pump 30000 --until-closed
ql_settle 3
ql_check_one_stack "three pop-ups on a 2560-pixel screen"
ql_expect_eq "no error box" "" "$(ql_probe x86 list --all --title Error)"
ql_check "no message box at all" ql_not ql_quiet ql_probe x86 msgbox 300 --all --keep
ql_close_all_popups x86
ql_host2_wait_ok A B
ql_finish
