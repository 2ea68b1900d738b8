#!/usr/bin/env bash
# The desktop services on a real desktop, seen from several processes
# (one bitness: x86|x64):
# - the component's enumeration records tagged windows of other processes
#   and hidden ones of its own, oldest first; pop-ups of the real DLL
#   stack hidden tagged windows of another process in with themselves;
# - a title with characters outside ASCII comes back through the ANSI code
#   page;
# - the placement readers give what another process sees, and 0 for a
#   dead window;
# - TransparencyLevel becomes the layered alpha another process reads.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
arch=${1:?x86 or x64}
ql_attach
ql_require_motion_tools "$arch"
ql_register "$arch" || ql_die "regsvr32 $arch failed"
trap 'ql_probe2 "$arch" stop; ql_unregister "$arch"; ql_cleanup_tmp' EXIT
ql_read_work_area "$arch"

# 1. A host process with two pop-ups at 50 % opacity; once they stand, a
# holder process with two hidden tagged windows (dated 2000, so they are
# the oldest) and one hidden window with a non-ASCII title.
ql_host2 host "$arch" --count 2 --time 0 --transparency 50 --pump 30000 --until-closed
host_pid=$(ql_host2_pid host)
ql_settle 2 "$arch"

title="Grüße € — naïve"
ql_bg "$QL_TMP/holder.out" "$arch" "$(ql_winpath "$(ql_tool "$arch" probe2)")" hold 60 \
    --hidden-tags 2 --title "$title"
holder_bg=$QL_BG_PID
for i in $(seq 100); do grep -q '^ready' "$QL_TMP/holder.out.raw" 2>/dev/null && break; sleep 0.05; done
mapfile -t held < <(tr -d '\r' <"$QL_TMP/holder.out.raw" | sed -n 's/^held=//p')
ql_expect_eq "the holder made three windows" 3 "${#held[@]}"
# The pop-ups rise by two slots and stand still again.
windows=$(ql_probe "$arch" wait 2 10000 --title "Vyr Popup" --topmost --stable 500 |
    awk -F'\t' -v b=$((work_bottom - 164)) '{ split($5, t, "="); split($7, h, "="); if (t[2] + h[2] == b) print }')
ql_check "the pop-ups make room for the hidden tagged windows" test -n "$windows"
ql_settle 2 "$arch"

# The pop-ups' periodic re-stack counted the holder's hidden tagged windows
# of another process: those fill the two lowest slots (oldest lowest), the
# pop-ups stand on them.
all=$(ql_probe "$arch" list --all --title "Vyr Popup")
for k in 0 1; do
    line=$(ql_popup_line "$all" hwnd "${held[$k]}")
    ql_expect_eq "hidden tagged window $k of another process: still hidden" 0 "$(ql_field "$line" visible)"
    ql_expect_eq "hidden tagged window $k: moved into slot $k by the pop-ups" \
        "$((work_right - 344)),$((work_bottom - 82 * (k + 1)))" \
        "$(ql_field "$line" left),$(ql_field "$line" top)"
done
ql_check_one_stack "two pop-ups above two hidden tagged windows" $((work_bottom - 164))
for k in 1 2; do
    ql_expect_eq "pop-up $k: alpha of TransparencyLevel 50 read by another process" 128 \
        "$(ql_field "$(ql_nth $k)" alpha)"
done

# 2. The services of a third process: its own hidden tagged window first,
# then the holder's two, then the two pop-ups; readers as probe.exe sees
# the windows; the non-ASCII title; a dead window's readers.
enum=$(ql_probe2 "$arch" enum --own-hidden 1 --read "${held[2]}" --dead)
ql_expect_eq "enumeration: five tagged windows recognised" 5 "$(grep -c '^order=' <<<"$enum")"
expected_order="1,0 0,0 0,0 0,1 0,1"
got_order=$(grep '^order=' <<<"$enum" | while IFS= read -r l; do
    printf '%s,%s ' "$(ql_field "$l" own)" "$(ql_field "$l" visible)"; done | sed 's/ $//')
ql_expect_eq "enumeration order (own,visible): own hidden, other's hidden, pop-ups" "$expected_order" "$got_order"
for k in 1 2; do
    ql_expect_eq "enumeration: entry $k is the holder's hidden window $k" "${held[$((k - 1))]}" \
        "$(ql_field "$(grep "^order=$k"$'\t' <<<"$enum")" hwnd)"
done
for k in 3 4; do
    l=$(grep "^order=$k"$'\t' <<<"$enum")
    ql_expect_eq "enumeration: entry $k belongs to the host process" "$host_pid" "$(ql_field "$l" pid)"
done
ql_expect_eq "enumeration: pop-ups in age order" "$(ql_field "$(ql_nth 1)" hwnd) $(ql_field "$(ql_nth 2)" hwnd)" \
    "$(ql_field "$(grep "^order=3"$'\t' <<<"$enum")" hwnd) $(ql_field "$(grep "^order=4"$'\t' <<<"$enum")" hwnd)"
ql_expect_eq "GetWindowTitle: a non-ASCII title through code page $(ql_probe2 "$arch" acp | cut -d= -f2)" \
    "$title" "$(sed -n 's/^read=[^\t]*\ttitle=//p' <<<"$enum")"
ql_expect_eq "readers of a live window (top, height, width)" "top=20 height=40 width=30" \
    "$(sed -n 's/^alive //p' <<<"$enum" | tr '\t' ' ')"
ql_expect_eq "readers of a destroyed window read 0" "top=0 height=0 width=0" \
    "$(sed -n 's/^dead //p' <<<"$enum" | tr '\t' ' ')"

# The readers against probe.exe, on a desktop that no longer changes (the
# enumerating process's own tagged window is gone, the pop-ups re-stacked).
ql_settle 2 "$arch"
enum=$(ql_probe2 "$arch" enum)
all=$(ql_probe "$arch" list --all --title "Vyr Popup")
while IFS= read -r l; do
    hwnd=$(ql_field "$l" hwnd)
    seen=$(ql_popup_line "$all" hwnd "$hwnd")
    ql_expect_eq "placement readers of $hwnd agree with another process's view" \
        "$(ql_field "$seen" top) $(ql_field "$seen" height) $(ql_field "$seen" width)" \
        "$(ql_field "$l" top) $(ql_field "$l" height) $(ql_field "$l" width)"
done < <(grep '^order=' <<<"$enum")
ql_probe2 "$arch" stop
wait "$holder_bg" 2>/dev/null
ql_close_all_popups "$arch"
ql_host2_wait host
ql_expect_eq "host: exit status" 0 "$QL_BG_RC"

# 3. The alpha table, three levels at a time (one host each): level ->
# alpha as another process reads it; -1 means not layered. Levels beyond
# 100 leave the pop-up opaque rather than invisible.
check_levels() {
    local level alpha name line pid got
    declare -A pids
    for row in "$@"; do
        level=${row%%:*}
        name=level$((level + 20000))
        ql_host2 "$name" "$arch" --time 0 --transparency "$level" --pump 20000 --until-closed
        pids[$level]=$(ql_host2_pid "$name")
    done
    ql_settle $# "$arch"
    for row in "$@"; do
        level=${row%%:*}
        alpha=${row#*:}
        line=$(ql_popup_line "$windows" pid "${pids[$level]}")
        got=$(ql_field "$line" alpha)
        if [ "$alpha" = opaque ]; then
            ql_check "TransparencyLevel $level: opaque (alpha $got, layered $(ql_field "$line" layered))" \
                test "$got" = -1 -o "$got" = 255
        else
            ql_expect_eq "TransparencyLevel $level: alpha" "$alpha" "$got"
        fi
    done
    ql_close_all_popups "$arch"
    for row in "$@"; do ql_host2_wait level$((${row%%:*} + 20000)); done
}
check_levels 1:3 30:76 100:255
check_levels 0:-1 101:opaque -1:opaque

ql_finish
