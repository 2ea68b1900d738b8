#!/usr/bin/env bash
# Figures of the real DLLs under Wine on an Xvfb display of their own
# (printed, never asserted), x86 unless QL_BENCH_ARCHES says otherwise:
# - Popup wall time minus its 100 ms pause, with 200 other top-level
#   windows and a 10 KB body (goal under 2 ms);
# - CPU of a host process with four pop-ups standing, over 10 s (goal
#   under 0.5 % of one core);
# - private bytes per standing pop-up with a 10 KB body (goal under 1 MiB);
# - one re-stack of 4 pop-ups among 200 windows against the bare
#   EnumWindows + GetWindowTextA + MoveWindow loop (goal <= 1.3).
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

cpu() {  # cpu ARCH WHAT
    echo "== Wine $1: CPU of a host with four pop-ups standing over $((cpu_ms / 1000)) s, $2 (goal < 0.5 %)"
    ql_wine "$1" "$(ql_winpath "$(ql_tool "$1" host2)")" --body-file "$body_win" --count 4 --time 0 \
        --cpu "$cpu_ms" --pump 0 | tr -d '\r' | grep '^cpu_ms' | tr '\t' ' '
}
for arch in $arches; do
    ql_register "$arch" || ql_die "regsvr32 $arch failed"
    cpu "$arch" "no other windows"
done

# 196 plain windows of another process, with the 4 pop-ups 200.
ql_bg "$QL_TMP/holder.out" x86 "$(ql_winpath "$(ql_tool x86 probe2)")" hold 600 --plain 196
for i in $(seq 200); do grep -q '^ready' "$QL_TMP/holder.out.raw" 2>/dev/null && break; sleep 0.05; done

for arch in $arches; do
    ql_require_motion_tools "$arch"
    ql_register "$arch" || ql_die "regsvr32 $arch failed"
    host=$(ql_winpath "$(ql_tool "$arch" host2)")
    echo "== Wine $arch: Popup wall time minus the 100 ms pause, 200 windows, 10 KB body (goal < 2 ms)"
    ql_wine "$arch" "$host" --body-file "$body_win" --time 0 --bench-popup 20 --pump 0 | tr -d '\r' |
        sed -n 's/^popup_us=//p' | awk '{ print $1 / 1000 }' | stats 100 | sed 's/$/ ms/'
    echo
    cpu "$arch" "196 other windows"
    echo "== Wine $arch: private bytes per standing pop-up, 10 KB body (goal < 1 MiB)"
    ql_wine "$arch" "$host" --body-file "$body_win" --warm 1 --count 4 --time 0 --mem --pump 0 | tr -d '\r' |
        grep '^mem-before' | awk -F'[=\t]' '{ printf "before %d B, after %d B, %d pop-ups: %.0f KiB per pop-up\n",
            $2, $4, $6, ($4 - $2) / $6 / 1024 }'
    ql_close_all_popups x86 >/dev/null 2>&1
    echo "== Wine $arch: one re-stack of 4 among 200 windows against the bare loop (goal <= 1.3)"
    ql_wine "$arch" "$(ql_winpath "$(ql_tool "$arch" ql_restack_wine_bench)")" 400 | tr -d '\r'
    echo
done
