#!/usr/bin/env bash
# Pop-ups of several processes of both bitnesses share the corner: they
# carry the title tag, stack upwards from the bottom-right corner of the
# work area, oldest lowest, each directly on the one before; a fifth one
# closes the oldest; a WM_CLOSE from another process closes one and the
# others close the gap; a display time closes a pop-up by itself.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
ql_attach
ql_require_dll x86
ql_require_dll x64
ql_register x86 || ql_die "regsvr32 x86 failed"
ql_register x64 || ql_die "regsvr32 x64 failed"
trap 'ql_unregister x86; ql_unregister x64; ql_cleanup_tmp' EXIT

IFS=$'\t' read -r work_left work_top work_right work_bottom < <(ql_probe x64 workarea | tr '\t' '\n' |
    sed 's/^[a-z]*=//' | paste -sd $'\t')
ql_log "work area $work_left,$work_top - $work_right,$work_bottom"

# host NAME ARCH ARGS...: a pumping C++ host in the background that ends
# when its pop-ups have all closed (at the latest after 60 s).
declare -A host_pid
host() {
    local name=$1 arch=$2
    shift 2
    ql_bg "$QL_TMP/$name.out" "$arch" "$(ql_winpath "$(ql_tool "$arch" host)")" \
        --header "$name" "$@" --pump 60000 --until-closed
    host_pid[$name]=$QL_BG_PID
}
host_wait() {  # host_wait NAME: waits for it; checks it saw its pop-ups close
    QL_BG_PID=${host_pid[$1]}
    ql_bg_wait "$QL_TMP/$1.out"
    ql_expect_eq "host $1: exit status" 0 "$QL_BG_RC"
    ql_check "host $1: ended because its pop-ups closed" grep -qx closed "$QL_TMP/$1.out"
}

# settle COUNT: waits until COUNT tagged pop-ups are top-most (their
# slide-ins are over) and none has moved for 500 ms (two re-stacks); sets
# $windows to the probe's lines.
settle() {
    windows=$(ql_probe x64 wait "$1" 20000 --title "Vyr Popup" --topmost --stable 500)
    ql_check "$1 pop-ups settle in the corner" test $? -eq 0
}

tag_re='^ {80}Vyr Popup[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{5}$'

# check_stack WHAT: the pop-ups of $windows, ordered by title (oldest
# first), must stand right-aligned in the work area, the oldest on its
# bottom line and each directly on top of the one before.
check_stack() {
    local what=$1 line title left top width height bottom=$work_bottom i=0 order=""
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        i=$((i + 1))
        title=$(ql_field "$line" title)
        left=$(ql_field "$line" left)
        top=$(ql_field "$line" top)
        width=$(ql_field "$line" width)
        height=$(ql_field "$line" height)
        ql_check "$what: #$i carries the title tag" grep -qE "$tag_re" <<<"$title"
        ql_expect_eq "$what: #$i right edge on the work area's" "$work_right" $((left + width))
        ql_expect_eq "$what: #$i bottom edge on the one below (or the work area)" "$bottom" \
            $((top + height))
        bottom=$top
        ql_check_popup_window "$what: #$i" "$line"
        order+="$(ql_field "$line" class)"$'\n'
    done < <(printf '%s\n' "$windows" | sort -t$'\t' -k2,2)
    ql_expect_eq "$what: one window class for all" 1 "$(printf '%s' "$order" | sort -u | grep -c .)"
}

# 1. Two processes, one of each bitness, two pop-ups each.
host A x86 --count 2
settle 2
host B x64 --count 2
settle 4
check_stack "four pop-ups of two processes"
ql_expect_eq "the four come from two processes" 2 \
    "$(printf '%s\n' "$windows" | sed 's/.*\tpid=//' | sort -u | grep -c .)"
oldest=$(printf '%s\n' "$windows" | sort -t$'\t' -k2,2 | head -n1)

# 2. A fifth pop-up finds four: the oldest is told to close, three stay
# beneath the new one.
host C x86 --count 1
settle 4
check_stack "after a fifth pop-up"
ql_check "the oldest pop-up has closed" \
    ql_probe x64 gone 5000 --title "$(ql_field "$oldest" title | sed 's/^ *//')"

# 3. WM_CLOSE from another process closes the second lowest; the others
# close the gap.
victim=$(printf '%s\n' "$windows" | sort -t$'\t' -k2,2 | sed -n 2p)
ql_probe x86 close "$(ql_field "$victim" hwnd)"
ql_check "WM_CLOSE from another process closes a pop-up" \
    ql_probe x64 gone 5000 --title "$(ql_field "$victim" title | sed 's/^ *//')"
settle 3
check_stack "after one closed"
ql_expect_eq "three pop-ups are left" 3 "$(printf '%s\n' "$windows" | grep -c .)"

# 4. A display time of 1 s: the pop-up closes itself after its slide-in and
# its host sees it go.
host D x64 --count 1 --time 1
settle 4
timed=$(printf '%s\n' "$windows" | sort -t$'\t' -k2,2 | tail -n1)
ql_check "the timed pop-up closes by itself" \
    ql_probe x64 gone 10000 --title "$(ql_field "$timed" title | sed 's/^ *//')"
host_wait D
settle 3
check_stack "after the timed one closed"

# The rest are closed from outside; every host then ends by itself.
for hwnd in $(ql_probe x64 list --title "Vyr Popup" | sed 's/^hwnd=\([^\t]*\).*/\1/'); do
    ql_probe x64 close "$hwnd"
done
ql_check "all pop-ups closed" ql_probe x64 gone 5000 --title "Vyr Popup"
for name in A B C; do host_wait "$name"; done

ql_finish
