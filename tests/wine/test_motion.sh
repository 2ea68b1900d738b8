#!/usr/bin/env bash
# Motion and closing across real processes:
# - three host processes showing pop-ups interleaved end with one stack,
#   oldest lowest, no two overlapping;
# - a pop-up with DisplayTimeSeconds = 2 closes about 2 s after its
#   slide-in, and is top-most from the end of the slide-in (both bitnesses);
# - clicking the close image of the middle pop-up of three closes it, and
#   the one above drops into the gap;
# - killing a host process while its pop-up rises: the others close the gap.
# The times are printed; a gap must close within 1 s (100 ms re-stacks, with
# Wine's slack on a loaded machine).
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
ql_motion_attach x86 x64
gap_limit_ms=1000

pids_of_windows() {
    while IFS= read -r l; do printf '%s ' "$(ql_field "$l" pid)"; done <<<"$windows" | sed 's/ $//'
}

# 1. Interleaved: A1 B1 C1 A2 B2 C2, each call as soon as the one before
# has returned. The fifth and sixth start-ups close A1 and B1.
declare -A pid
for name in A B C; do
    arch=x86
    [ "$name" = B ] && arch=x64
    ql_host2 "$name" "$arch" --count 2 --gate "$(ql_winpath "$QL_TMP/gate$name")" --time 0 --time-popups \
        --pump 30000 --until-closed
    pid[$name]=$(ql_host2_pid "$name")
    ql_host2_count "$name" '^popup_us=' 1 || ql_die "host $name: no Popup returned"
done
for name in A B C; do
    touch "$QL_TMP/gate$name.1"
    ql_host2_count "$name" '^popup_us=' 2 || ql_die "host $name: no second Popup returned"
done
ql_settle 4
ql_expect_eq "interleaved: oldest lowest (C1 A2 B2 C2)" "${pid[C]} ${pid[A]} ${pid[B]} ${pid[C]}" "$(pids_of_windows)"
ql_check_one_stack "interleaved pop-ups of three processes"
ql_expect_eq "interleaved: no overlaps" "windows=4 overlaps=0" \
    "$(ql_probe2 x86 overlaps --title "Vyr Popup" | tr '\t' ' ')"
ql_expect_eq "interleaved: only four tagged windows exist" 4 \
    "$(ql_probe x86 list --all --title "Vyr Popup" | grep -c .)"
ql_close_all_popups x86
ql_host2_wait_ok A B C

# 2. The life of one pop-up with a 2 s display time, followed from outside.
for arch in x86 x64; do
    ql_host2 "life$arch" "$arch" --time 2 --pump 20000 --until-closed
    life=$(ql_probe2 x86 life 15000 --title "Vyr Popup")
    ql_log "$arch pop-up life: $life"
    visible=$(ql_field "$life" visible_ms)
    topmost=$(ql_field "$life" topmost_ms)
    gone=$(ql_field "$life" gone_ms)
    ql_check "$arch: shown, then top-most at the end of its slide-in (${visible} ms, ${topmost} ms)" \
        test "${visible:--1}" -ge 0 -a "${topmost:--1}" -gt "${visible:--1}"
    ql_expect_eq "$arch: never top-most while still rising" 0 "$(ql_field "$life" rising_topmost)"
    ql_check "$arch: closes 2 s after the slide-in (measured $((gone - topmost)) ms, window 1800-3000)" \
        test $((gone - topmost)) -ge 1800 -a $((gone - topmost)) -le 3000
    ql_host2_wait "life$arch"
    ql_check "$arch: its host saw it close" grep -qx closed "$QL_TMP/life$arch.out"
done

# 3. Three pop-ups of three processes; the middle one's close image is
# clicked (through the mouse): it closes, the top one drops onto the lowest.
for k in 1 2 3; do
    ql_host2 "P$k" x86 --time 0 --pump 30000 --until-closed
    ql_settle "$k"
done
low=$(ql_nth 1)
mid=$(ql_nth 2)
high=$(ql_nth 3)
target=$(($(ql_field "$low" top) - $(ql_field "$high" height)))
# The close image: 16 x 16 px at 320, 4 in a window of the design width.
x=$(($(ql_field "$mid" left) + $(ql_field "$mid" width) - 24))
y=$(($(ql_field "$mid" top) + 12))
gap=$(ql_probe2 x86 gap click "$x" "$y" 5000 --mover "$(ql_field "$high" hwnd)" --top "$target" \
    --gone "$(ql_field "$mid" hwnd)")
ql_log "close image click: $gap"
ql_check "close image: the middle pop-up closes ($(ql_field "$gap" gone_ms) ms)" \
    test "$(ql_field "$gap" gone_ms)" -ge 0
moved=$(ql_field "$gap" moved_ms)
ql_check "close image: the pop-up above drops into the gap in $moved ms (limit $gap_limit_ms)" \
    test "$moved" -ge 0 -a "$moved" -le "$gap_limit_ms"
ql_host2_wait P2
ql_check "close image: the clicked pop-up's host saw it close" grep -qx closed "$QL_TMP/P2.out"
ql_settle 2
ql_check_one_stack "after the close image"
ql_close_all_popups x86
for k in 1 3; do ql_host2_wait "P$k"; done

# 4. A, X1, B stand; X2 rises; X's process is killed while X2 rises: its
# two windows vanish and B drops onto A.
ql_host2 A x86 --time 0 --pump 30000 --until-closed
ql_settle 1
ql_host2 X x86 --count 2 --gate "$(ql_winpath "$QL_TMP/gateX")" --time 0 --pump 30000
ql_settle 2
ql_host2 B x86 --time 0 --pump 30000 --until-closed
ql_settle 3
a=$(ql_nth 1)
b=$(ql_nth 3)
target=$(($(ql_field "$a" top) - $(ql_field "$b" height)))
ql_bg "$QL_TMP/kill.out" x86 "$(ql_winpath "$(ql_tool x86 probe2)")" gap kill-rising 10000 \
    --mover "$(ql_field "$b" hwnd)" --top "$target"
kill_bg=$QL_BG_PID
# X2 starts only once the probe is looking.
for i in $(seq 400); do grep -q '^looking' "$QL_TMP/kill.out.raw" 2>/dev/null && break; sleep 0.05; done
ql_check "kill: the probe is looking before X2 exists" grep -q '^looking' "$QL_TMP/kill.out.raw"
touch "$QL_TMP/gateX.1"
QL_BG_PID=$kill_bg
ql_bg_wait "$QL_TMP/kill.out"
kill=$(cat "$QL_TMP/kill.out")
ql_log "kill while rising: $(tr '\n' ' ' <<<"$kill")"
ql_expect_eq "kill: the killed pop-up was X's second, still rising" "$(ql_host2_pid X)" \
    "$(ql_field "$(grep '^killed_pid' <<<"$kill")" killed_pid)"
moved=$(ql_field "$(grep '^gone_ms' <<<"$kill")" moved_ms)
ql_check "kill: the pop-up above drops into the gap in $moved ms (limit $gap_limit_ms)" \
    test "${moved:--1}" -ge 0 -a "${moved:--1}" -le "$gap_limit_ms"
ql_host2_wait X
ql_check "kill: host X did not end by itself (status $QL_BG_RC)" bash -c '! grep -q "^done" "$1"' _ "$QL_TMP/X.out"
ql_settle 2
ql_check_one_stack "after the kill"
ql_expect_eq "kill: A and B remain" "$(ql_host2_pid A) $(ql_host2_pid B)" "$(pids_of_windows)"
ql_close_all_popups x86
ql_host2_wait_ok A B

ql_finish
