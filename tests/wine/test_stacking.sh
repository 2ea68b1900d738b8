#!/usr/bin/env bash
# Pop-ups of several processes of both bitnesses share the corner: they
# carry the title tag, stack upwards from the bottom-right corner of the
# work area, oldest lowest, each directly on the one before; a fifth one
# closes the oldest; a WM_CLOSE from another process closes one and the
# others close the gap; a display time closes a pop-up by itself.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
ql_attach
ql_require_dll x86
ql_require_dll x64
ql_register_for_test x86 x64
ql_read_work_area x64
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

tag_re='^ {80}Vyr Popup[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{5}$'

# check_stack WHAT: the pop-ups of $windows, ordered by title (oldest
# first), must stand right-aligned in the work area, the oldest on its
# bottom line and each directly on top of the one before; each carries the
# tag and looks like a pop-up from outside.
check_stack() {
    local what=$1 line i=0 order=""
    windows=$(printf '%s\n' "$windows" | sort -t$'\t' -k2,2)
    ql_check_one_stack "$what"
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        i=$((i + 1))
        ql_check "$what: #$i carries the title tag" grep -qE "$tag_re" <<<"$(ql_field "$line" title)"
        ql_check_popup_window "$what: #$i" "$line"
        order+="$(ql_field "$line" class)"$'\n'
    done <<<"$windows"
    ql_expect_eq "$what: one window class for all" 1 "$(printf '%s' "$order" | sort -u | grep -c .)"
}

# 1. Two processes, one of each bitness, two pop-ups each.
host A x86 --count 2
ql_settle 2 x64
host B x64 --count 2
ql_settle 4 x64
check_stack "four pop-ups of two processes"
ql_expect_eq "the four come from two processes" 2 \
    "$(printf '%s\n' "$windows" | sed 's/.*\tpid=//' | sort -u | grep -c .)"
oldest=$(printf '%s\n' "$windows" | sort -t$'\t' -k2,2 | head -n1)

# 2. A fifth pop-up finds four: the oldest is told to close, three stay
# beneath the new one.
host C x86 --count 1
ql_settle 4 x64
check_stack "after a fifth pop-up"
ql_check "the oldest pop-up has closed" \
    ql_probe x64 gone 5000 --title "$(ql_field "$oldest" title | sed 's/^ *//')"

# 3. WM_CLOSE from another process closes the second lowest; the others
# close the gap.
victim=$(printf '%s\n' "$windows" | sort -t$'\t' -k2,2 | sed -n 2p)
ql_probe x86 close "$(ql_field "$victim" hwnd)"
ql_check "WM_CLOSE from another process closes a pop-up" \
    ql_probe x64 gone 5000 --title "$(ql_field "$victim" title | sed 's/^ *//')"
ql_settle 3 x64
check_stack "after one closed"
ql_expect_eq "three pop-ups are left" 3 "$(printf '%s\n' "$windows" | grep -c .)"

# 4. A display time of 1 s: the pop-up closes itself after its slide-in and
# its host sees it go.
host D x64 --count 1 --time 1
ql_settle 4 x64
timed=$(printf '%s\n' "$windows" | sort -t$'\t' -k2,2 | tail -n1)
ql_check "the timed pop-up closes by itself" \
    ql_probe x64 gone 10000 --title "$(ql_field "$timed" title | sed 's/^ *//')"
host_wait D
ql_settle 3 x64
check_stack "after the timed one closed"

# The rest are closed from outside; every host then ends by itself.
for hwnd in $(ql_probe x64 list --title "Vyr Popup" | sed 's/^hwnd=\([^\t]*\).*/\1/'); do
    ql_probe x64 close "$hwnd"
done
ql_check "all pop-ups closed" ql_probe x64 gone 5000 --title "Vyr Popup"
for name in A B C; do host_wait "$name"; done

ql_finish
