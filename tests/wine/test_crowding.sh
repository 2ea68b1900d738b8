#!/usr/bin/env bash
# What one host cannot do to the others, with real processes:
# - a pop-up takes neither the keyboard focus nor the foreground: the
#   host's own edit box keeps both through Popup and through the slide-in;
# - a host that stops dispatching messages holds no other host: beside it,
#   a pumping host's Popup returns as usual and its pop-up rises, stands
#   and closes on time, while the hung pop-up stays where it is;
# - twenty processes calling Popup five times each at once: once the
#   corner is still, at most four pop-ups stand, all on screen.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
ql_motion_attach x86 x64

# 1. The focus, both bitnesses.
for arch in x86 x64; do
    ql_host2 "edit$arch" "$arch" --edit --count 2 --time 1 --pump 4000
    ql_host2_has "edit$arch" '^focus-after-slide=' || ql_die "$arch: the editing host reported nothing"
    ql_host2_wait "edit$arch"
    out=$QL_TMP/edit$arch.out
    ql_expect_eq "$arch: the edit box has the focus to begin with" "focus-before=1" "$(grep '^focus-before=' "$out")"
    ql_expect_eq "$arch: after Popup the edit box keeps the focus and its window the foreground" \
        "focus-after-popup=1" "$(grep '^focus-after-popup=' "$out")"
    ql_expect_eq "$arch: after the slide-ins, too" "focus-after-slide=1" "$(grep '^focus-after-slide=' "$out")"
    ql_expect_eq "$arch: editing host exit status" 0 "$QL_BG_RC"
done
ql_probe x86 gone 5000 --title "Vyr Popup" >/dev/null

# 2. A hung host beside a pumping one. The hung host's pop-up stands in the
# bottom slot and its thread dispatches nothing for 12 s.
ql_host2 hung x86 --time 0 --hang 12000 --pump 0
ql_host2_has hung '^hanging' || ql_die "the host to hang never got there"
hung_line=$(ql_probe x86 list --title "Vyr Popup")
ql_expect_eq "one pop-up stands, the hung host's" 1 "$(grep -c . <<<"$hung_line")"
ql_host2 pumping x64 --time 2 --time-popups --pump 15000 --until-closed
ql_host2_has pumping '^popup_us=' || ql_die "the pumping host's Popup did not return"
popup_us=$(ql_host2_line pumping '^popup_us=' | cut -d= -f2)
ql_log "the pumping host's Popup beside a hung host: $((popup_us / 1000)) ms"
# Its usual time is well under a second on a loaded machine; a Popup that
# waited for the hung host would take the full 12 s.
ql_check "the pumping host's Popup returns as usual ($((popup_us / 1000)) ms, limit 5000)" \
    test "$popup_us" -lt 5000000
ql_settle 2 x86
pumping_line=$(printf '%s\n' "$windows" | grep -v "hwnd=$(ql_field "$hung_line" hwnd)")
ql_expect_eq "the pumping host's pop-up stands above the hung one" \
    "$(ql_field "$hung_line" top)" $(($(ql_field "$pumping_line" top) + $(ql_field "$pumping_line" height)))
ql_host2_wait pumping
ql_check "the pumping host's pop-up closed on time while the other host hung" grep -qx closed "$QL_TMP/pumping.out"
ql_expect_eq "the hung pop-up stayed where it was" "$(ql_field "$hung_line" top)" \
    "$(ql_field "$(ql_probe x86 list --title "Vyr Popup")" top)"
ql_close_all_popups x86
ql_host2_wait hung

# 3. Twenty processes, five pop-ups each, at once.
hosts=${QL_CROWD_HOSTS:-20}
for k in $(seq "$hosts"); do
    arch=x86
    [ $((k % 2)) = 0 ] && arch=x64
    ql_host2 "crowd$k" "$arch" --count 5 --time 0 --drain --pump 40000 --until-closed
done
for k in $(seq "$hosts"); do
    ql_host2_has "crowd$k" '^popups-done' || ql_die "crowd host $k: its calls did not return"
done
settled=$(ql_probe x86 wait 1 20000 --title "Vyr Popup" --topmost --stable 700)
ql_check "the crowded corner settles" test $? -eq 0
tagged=$(ql_probe x86 list --all --title "Vyr Popup")
count=$(grep -c . <<<"$tagged")
ql_log "twenty hosts: $count tagged windows after settling"
ql_check "at most four pop-ups stand ($count)" test "$count" -ge 1 -a "$count" -le 4
while IFS= read -r line; do
    [ -n "$line" ] || continue
    ql_check "standing pop-up on screen (top $(ql_field "$line" top))" \
        test "$(ql_field "$line" top)" -ge "$work_top" -a \
        $(($(ql_field "$line" top) + $(ql_field "$line" height))) -le "$work_bottom"
done <<<"$tagged"
windows=$(printf '%s\n' "$settled" | grep . | sort -t$'\t' -k2,2)
ql_check_one_stack "the crowded corner"
ql_close_all_popups x86
for k in $(seq "$hosts"); do ql_host2_wait "crowd$k"; done

ql_finish
