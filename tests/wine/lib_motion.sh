#!/usr/bin/env bash
# Helpers of the desktop, start-up, motion, storm and rendering tests, on
# top of lib.sh: measuring hosts (host2.exe) in the background, the second
# probe (probe2.exe), the work area and the checks of one stack.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

ql_require_motion_tools() {  # ql_require_motion_tools ARCH...
    local arch
    for arch in "$@"; do ql_require_dll "$arch" host2 probe2; done
}

# ql_motion_attach ARCH...: the start of a test that runs the measuring
# tools of each bitness: the Wine environment, the DLLs registered until the
# test exits, the work area (read by the first bitness).
ql_motion_attach() {
    ql_attach
    ql_require_motion_tools "$@"
    ql_register_for_test "$@"
    ql_read_work_area "$1"
}

# ql_probe2 ARCH ARGS...: the second probe of that bitness (see probe2.cpp).
ql_probe2() {
    local arch=$1
    shift
    ql_wine "$arch" "$(ql_winpath "$(ql_tool "$arch" probe2)")" "$@" | tr -d '\r'
}

# ql_host2 NAME ARCH ARGS...: host2.exe in the background, its output in
# $QL_TMP/NAME.out once ql_host2_wait NAME has run; ql_host2_pid NAME
# waits for its "pid=" line and prints the Windows process id.
declare -A QL_HOST2_PID
ql_host2() {
    local name=$1 arch=$2
    shift 2
    ql_bg "$QL_TMP/$name.out" "$arch" "$(ql_winpath "$(ql_tool "$arch" host2)")" "$@"
    QL_HOST2_PID[$name]=$QL_BG_PID
}
ql_host2_wait() {
    QL_BG_PID=${QL_HOST2_PID[$1]}
    ql_bg_wait "$QL_TMP/$1.out"
}
ql_host2_pid() {
    local i
    for i in $(seq 200); do
        if grep -q '^pid=' "$QL_TMP/$1.out.raw" 2>/dev/null; then
            grep -m1 '^pid=' "$QL_TMP/$1.out.raw" | tr -d '\r' | cut -d= -f2
            return 0
        fi
        sleep 0.05
    done
    return 1
}
# ql_host2_line NAME PATTERN: waits (10 s at most) until the host's output
# has a line matching PATTERN and prints it.
ql_host2_line() {
    local i
    for i in $(seq 200); do
        if grep -qE "$2" "$QL_TMP/$1.out.raw" 2>/dev/null; then
            grep -m1 -E "$2" "$QL_TMP/$1.out.raw" | tr -d '\r'
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# ql_settle COUNT [ARCH]: waits until at least COUNT tagged pop-ups are
# top-most (their slide-ins are over) and none has moved for 500 ms; sets
# $windows to the probe's lines, oldest first (the tag sorts by time).
ql_settle() {
    local rc
    windows=$(ql_probe "${2:-x86}" wait "$1" 20000 --title "Vyr Popup" --topmost --stable 500)
    rc=$?
    windows=$(printf '%s\n' "$windows" | grep . | sort -t$'\t' -k2,2)
    ql_check "$1 pop-up(s) settle in the corner" test $rc -eq 0
}

# ql_nth N: line N (from 1, oldest first) of $windows.
ql_nth() { printf '%s\n' "$windows" | sed -n "${1}p"; }

# ql_check_one_stack WHAT [BOTTOM]: the windows of $windows, oldest first,
# stand right-aligned in the work area, the oldest on BOTTOM (default the
# work area's bottom), each directly on the one before; no two overlap.
ql_check_one_stack() {
    local what=$1 bottom=${2:-$work_bottom} line i=0 left top width height
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        i=$((i + 1))
        left=$(ql_field "$line" left)
        top=$(ql_field "$line" top)
        width=$(ql_field "$line" width)
        height=$(ql_field "$line" height)
        ql_expect_eq "$what: #$i right edge on the work area's" "$work_right" $((left + width))
        ql_expect_eq "$what: #$i bottom on the one below (or the work area)" "$bottom" $((top + height))
        bottom=$top
    done <<<"$windows"
}

# ql_close_all_popups ARCH: WM_CLOSE to every tagged window; waits until gone.
ql_close_all_popups() {
    local hwnd
    for hwnd in $(ql_probe "${1:-x86}" list --all --title "Vyr Popup" | sed 's/^hwnd=\([^\t]*\).*/\1/'); do
        ql_probe "${1:-x86}" close "$hwnd"
    done
    ql_probe "${1:-x86}" gone 5000 --title "Vyr Popup" >/dev/null
}
ql_host2_has() { ql_host2_line "$@" >/dev/null; }
# ql_host2_wait_ok NAME...: waits for each host; each must exit 0.
ql_host2_wait_ok() {
    local name
    for name in "$@"; do
        ql_host2_wait "$name"
        ql_expect_eq "host $name: exit status" 0 "$QL_BG_RC"
    done
}
# ql_host2_count NAME PATTERN N: waits (20 s at most) until the host's
# output has N lines matching PATTERN.
ql_host2_count() {
    local i
    for i in $(seq 400); do
        [ "$(tr -d '\r' <"$QL_TMP/$1.out.raw" 2>/dev/null | grep -cE "$2")" -ge "$3" ] && return 0
        sleep 0.05
    done
    return 1
}
ql_not() { ! "$@"; }
ql_quiet() { "$@" >/dev/null 2>&1; }
