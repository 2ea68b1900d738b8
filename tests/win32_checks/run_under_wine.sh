#!/usr/bin/env bash
# Runs the backend checks, the smoke program (with a screenshot) and the
# window bench of both bitnesses under Wine on an Xvfb display of its own.
#
#   run_under_wine.sh X86_BUILD_DIR X64_BUILD_DIR [OUT_DIR]
#
# QL_WIN32_PREFIX (default out/wine-win32dev) and QL_WIN32_DISPLAY
# (default 71) choose the Wine prefix and the display. Exit status 1 when a
# check or the smoke program failed.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
x86=${1:?x86 build directory}
x64=${2:?x64 build directory}
out=${3:-$root/out/win32-run}
mkdir -p "$out"
export WINEPREFIX=${QL_WIN32_PREFIX:-$root/out/wine-win32dev}
export WINEARCH=win64
export WINEDEBUG=-all
display=${QL_WIN32_DISPLAY:-71}
export DISPLAY=:$display

xvfb_pid=""
if ! [ -e /tmp/.X11-unix/X$display ]; then
    # From a subshell, so that no wait of this shell waits for it.
    (Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & echo $! >"$out/xvfb.pid")
    sleep 1
    xvfb_pid=$(cat "$out/xvfb.pid")
fi
if ! [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
    timeout 300 wineboot -i </dev/null >/dev/null 2>&1
fi
# No window manager on Xvfb: unmanaged windows, and no crash dialog.
timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    </dev/null >/dev/null 2>&1

status=0
exe() { find "$1" -name "$2" -print -quit; }
run() {  # run LOADER BUILD_DIR ARCH
    local loader=$1 dir=$2 arch=$3
    echo "== $arch: checks"
    timeout 120 "$loader" "$(exe "$dir" ql_win32_checks.exe)" </dev/null || status=1
    echo "== $arch: smoke"
    timeout 60 "$loader" "$(exe "$dir" ql_native_smoke.exe)" --hold 1500 </dev/null &
    local smoke=$!
    sleep 2
    import -window root "$out/smoke-$arch.png" 2>/dev/null
    wait "$smoke" || status=1
    echo "== $arch: bench"
    timeout 300 "$loader" "$(exe "$dir" ql_win32_window_bench.exe)" 200 </dev/null
}
run wine "$x86" x86
run /usr/lib/wine/wine64 "$x64" x64

timeout 30 wineserver -k
timeout 30 wineserver -w
[ -n "$xvfb_pid" ] && kill "$xvfb_pid"
echo "screenshots in $out"
exit $status
