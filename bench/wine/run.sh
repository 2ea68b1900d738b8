#!/usr/bin/env bash
# Figures of the real DLLs under Wine on an Xvfb display of their own
# (printed, never asserted), x86 unless QL_BENCH_ARCHES says otherwise.
# Each figure is taken in the same run as its reference and printed as a
# ratio to it:
# - CPU of a host with four pop-ups standing, host process plus the window
#   server's share over the same interval, against the bare host (four
#   hidden windows with a 100 ms timer each that does nothing); goal <= 2x;
# - Popup wall time minus its 100 ms pause, 200 other top-level windows and
#   a 10 KB body, against the bare pop-up (CreateWindowEx, shown without
#   activation, painted once from a back buffer); goal <= 2x;
# - private bytes per standing pop-up with a 10 KB body;
# - one registry refresh against the bare EnumWindows + GetWindowTextA loop
#   (goal <= 1.2), one re-stack against the bare enumerate-and-move loop
#   (goal <= 1.3).
#
#   bash bench/wine/run.sh OUT_DIR      (make bench runs it when the DLLs are built)
set -uo pipefail
export QL_OUT_DIR=${1:-${QL_OUT_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/out}}
export QL_WINE_HOME=${QL_WINE_HOME:-$QL_OUT_DIR/wine-bench}
source "$(dirname "$0")/../../tests/wine/lib_motion.sh"
arches=${QL_BENCH_ARCHES:-x86}
cpu_ms=${QL_BENCH_CPU_MS:-10000}

ql_start
trap 'ql_probe2 x86 stop >/dev/null 2>&1; ql_stop' EXIT
ql_attach
trap 'ql_probe2 x86 stop >/dev/null 2>&1; for a in $arches; do ql_unregister $a; done; ql_cleanup_tmp; ql_stop' EXIT
# The window server of this prefix: its CPU counts with the host's.
server_pid=0
for pid in $(pgrep wineserver); do
    tr '\0' '\n' 2>/dev/null </proc/$pid/environ | grep -qx "WINEPREFIX=$WINEPREFIX" && server_pid=$pid
done
ql_log "wineserver pid $server_pid"

# A 10 KB body: paragraphs with bold, italic and link runs.
body=$QL_TMP/body.html
for i in $(seq 105); do
    printf '<p>Paragraph %d: the <b>build</b> of <i>nightly</i> finished with <a href="C:\\log%d.ini">log</a>.</p>\n' "$i" "$i"
done >"$body"
ql_log "body: $(wc -c <"$body") bytes"
body_win=$(ql_winpath "$body")

stats() {  # stats MINUS: min, median, mean of the numbers on stdin, minus MINUS
    sort -n | awk -v m="$1" '{ v[NR] = $1 - m; s += $1 - m } END {
        printf "min %.2f  median %.2f  mean %.2f (n=%d)", v[1], v[int((NR + 1) / 2)], s / NR, NR }'
}
median() {  # median MINUS: the median of the numbers on stdin, minus MINUS
    sort -n | awk -v m="$1" '{ v[NR] = $1 - m } END { printf "%.3f", v[int((NR + 1) / 2)] }'
}
# total_cpu OUTPUT: host + window server percent from the cpu_ms/server_ms lines.
total_cpu() {
    tr -d '\r' <<<"$1" | tr '\t' '\n' | awk -F= '$1 == "cpu_percent" || $1 == "server_percent" { s += $2 }
        END { printf "%.3f", s }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }

cpu() {  # cpu ARCH WHAT
    local ours bare a b
    echo "== Wine $1: CPU of a host with four pop-ups standing over $((cpu_ms / 1000)) s, $2 (goal <= 2x bare host)"
    bare=$(ql_wine "$1" "$(ql_winpath "$(ql_tool "$1" ql_bare_refs)")" host "$cpu_ms" --server-pid "$server_pid")
    ours=$(ql_wine "$1" "$(ql_winpath "$(ql_tool "$1" host2)")" --body-file "$body_win" --count 4 --time 0 \
        --cpu "$cpu_ms" --pump 0 --server-pid "$server_pid" | tr -d '\r' | grep -E '^(cpu|server)_ms')
    a=$(total_cpu "$ours")
    b=$(total_cpu "$bare")
    echo "ours:      $(tr '\t\n' '  ' <<<"$ours")"
    echo "bare host: $(tr -d '\r' <<<"$bare" | tr '\t\n' '  ')"
    echo "CPU with the window server: ours $a %, bare host $b %, ratio $(ratio "$a" "$b")"
}
for arch in $arches; do
    ql_register "$arch" || ql_die "regsvr32 $arch failed"
    cpu "$arch" "no other windows"
done

# 196 plain windows of another process, with the 4 pop-ups 200.
# Every other program is ended after QL_TIMEOUT; the holder must outlive the
# whole run, or the later figures are taken among a dozen windows.
QL_TIMEOUT=900 ql_bg "$QL_TMP/holder.out" x86 "$(ql_winpath "$(ql_tool x86 probe2)")" hold 600 --plain 196
# A slow Wine takes a while over 196 windows: the figures below mean
# nothing without them, so wait up to a minute and say so if they are late.
for i in $(seq 1200); do grep -q '^ready' "$QL_TMP/holder.out.raw" 2>/dev/null && break; sleep 0.05; done
grep -q '^ready' "$QL_TMP/holder.out.raw" 2>/dev/null ||
    echo "warning: the 196 other windows were not ready within 60 s; the figures below have fewer"

for arch in $arches; do
    ql_require_motion_tools "$arch"
    ql_register "$arch" || ql_die "regsvr32 $arch failed"
    host=$(ql_winpath "$(ql_tool "$arch" host2)")
    echo "== Wine $arch: Popup wall time minus the 100 ms pause, 200 windows, 10 KB body (goal <= 2x bare pop-up)"
    ours=$(ql_wine "$arch" "$host" --body-file "$body_win" --time 0 --bench-popup 20 --pump 0 | tr -d '\r' |
        sed -n 's/^popup_us=//p' | awk '{ print $1 / 1000 }')
    bare=$(ql_wine "$arch" "$(ql_winpath "$(ql_tool "$arch" ql_bare_refs)")" popup 20 | tr -d '\r' |
        sed -n 's/^popup_us=//p' | awk '{ print $1 / 1000 }')
    echo "ours:       $(stats 100 <<<"$ours") ms"
    echo "bare popup: $(stats 0 <<<"$bare") ms"
    echo "Popup beyond its pause: ours $(median 100 <<<"$ours") ms, bare pop-up $(median 0 <<<"$bare") ms, ratio" \
        "$(ratio "$(median 100 <<<"$ours")" "$(median 0 <<<"$bare")")"
    ql_wine "$arch" "$(ql_winpath "$(ql_tool "$arch" ql_popup_profile)")" 20 "$body_win" \
        "$(ql_winpath "$QL_OUT_DIR/$arch/Pelmark.css")" | tr -d '\r'
    echo
    cpu "$arch" "196 other windows"
    echo "== Wine $arch: private bytes per standing pop-up, 10 KB body (goal < 1 MiB)"
    ql_wine "$arch" "$host" --body-file "$body_win" --warm 1 --count 4 --time 0 --mem --pump 0 | tr -d '\r' |
        grep '^mem-before' | awk -F'[=\t]' '{ printf "before %d B, after %d B, %d pop-ups: %.0f KiB per pop-up\n",
            $2, $4, $6, ($4 - $2) / $6 / 1024 }'
    ql_close_all_popups x86 >/dev/null 2>&1
    echo "== Wine $arch: one registry refresh among 200 windows against the bare loop (goal <= 1.2)"
    ql_wine "$arch" "$(ql_winpath "$(ql_tool "$arch" ql_desktop_wine_bench)")" 8 300 | tr -d '\r'
    echo "== Wine $arch: one re-stack of 4 among 200 windows against the bare loop (goal <= 1.3)"
    ql_wine "$arch" "$(ql_winpath "$(ql_tool "$arch" ql_restack_wine_bench)")" 400 | tr -d '\r'
    echo
done
