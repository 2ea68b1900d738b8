#!/usr/bin/env bash
# Shared shell library of the Wine tests, the demo and anyone else who
# drives the real DLLs under Wine. Source it, or run it:
#
#   bash lib.sh start    prefix under $QL_OUT_DIR/wine-test (made once), own Xvfb
#   bash lib.sh stop     stops wineserver and that Xvfb
#
# A test sources it and calls ql_attach, which fails unless start has run.
# Every Wine program runs under timeout with stdin from /dev/null, so a
# modal box nobody closes fails a test instead of hanging it.

QL_SOURCE_DIR=${QL_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
QL_OUT_DIR=${QL_OUT_DIR:-$QL_SOURCE_DIR/out}
QL_WINE_HOME=${QL_WINE_HOME:-$QL_OUT_DIR/wine-test}
QL_TIMEOUT=${QL_TIMEOUT:-60}
QL_SCREEN=${QL_SCREEN:-1280x1024x24}

# A prefix of our own, never the user's: the tests register and unregister
# the DLLs and change the X11 driver's and the debugger's settings.
# QL_WINE_HOME moves it.
QL_USER_WINEPREFIX=${QL_USER_WINEPREFIX:-${WINEPREFIX:-}}
export QL_USER_WINEPREFIX
export WINEPREFIX=$QL_WINE_HOME/prefix
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
QL_STATE=$QL_WINE_HOME/state
QL_WINE64=/usr/lib/wine/wine64
QL_WINE32=/usr/lib/wine/wine
QL_WINESERVER=/usr/lib/wine/wineserver

ql_log() { echo "[$(date +%H:%M:%S)] $*" >&2; }
ql_die() { echo "FAIL: $*" >&2; exit 1; }

# --- environment ----------------------------------------------------------

# Starts an Xvfb of our own on a free display (not reset when its last
# client leaves, so a desktop colour stays); its number goes to
# $QL_STATE/display. Started from a subshell so that no `wait` of the
# caller waits for it.
ql_start_xvfb() {
    mkdir -p "$QL_STATE"
    rm -f "$QL_STATE/display"
    (Xvfb -displayfd 3 -screen 0 "$QL_SCREEN" -nolisten tcp -noreset 3>"$QL_STATE/display" \
        >"$QL_STATE/xvfb.log" 2>&1 </dev/null &
     echo $! >"$QL_STATE/xvfb.pid")
    local i
    for i in $(seq 100); do
        [ -s "$QL_STATE/display" ] && break
        sleep 0.1
    done
    [ -s "$QL_STATE/display" ] || ql_die "Xvfb did not start: $(cat "$QL_STATE/xvfb.log")"
    export DISPLAY=":$(head -n1 "$QL_STATE/display")"
}

ql_stop_xvfb() {
    if [ -f "$QL_STATE/xvfb.pid" ]; then
        kill "$(cat "$QL_STATE/xvfb.pid")" 2>/dev/null || true
        rm -f "$QL_STATE/xvfb.pid" "$QL_STATE/display"
    fi
}

# Makes a fresh 64-bit prefix (with syswow64, so it serves both
# bitnesses), set up for a desktop without a window manager.
ql_make_prefix() {
    ql_log "making a Wine prefix in $WINEPREFIX (wineboot: about 20 s, once)"
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # No Mono or Gecko installers: nothing here needs them, and their
    # dialogs would wait for a user.
    WINEDLLOVERRIDES="mscoree=;mshtml=" timeout 180 "$QL_WINE64" wineboot -i </dev/null \
        >"$QL_STATE/wineboot.log" 2>&1 || ql_die "wineboot failed: $(tail -5 "$QL_STATE/wineboot.log")"
    [ -d "$WINEPREFIX/drive_c/windows/syswow64" ] || ql_die "the prefix has no syswow64"
    # Without a window manager, Wine would wait up to 2 s for one whenever
    # an active window hides.
    ql_wine x64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
    ql_wine x64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
    "$QL_WINESERVER" -w
    touch "$WINEPREFIX/.quenlow-ready"
}

# Makes the prefix unless a complete one is there (QL_FRESH_PREFIX=1 makes
# a new one anyway): wineboot is the slowest step of a run.
ql_ensure_prefix() {
    if [ -n "$QL_USER_WINEPREFIX" ] && [ "$QL_USER_WINEPREFIX" != "$WINEPREFIX" ]; then
        ql_log "passing over WINEPREFIX=$QL_USER_WINEPREFIX: this uses a prefix of its own," \
            "$WINEPREFIX (QL_WINE_HOME moves it)"
    fi
    if [ -f "$WINEPREFIX/.quenlow-ready" ] && [ -z "${QL_FRESH_PREFIX:-}" ]; then
        ql_log "reusing the Wine prefix $WINEPREFIX"
    else
        ql_make_prefix
    fi
    # The pop-up is designed in Tahoma, which every Windows has. Wine's own
    # Tahoma (fonts-wine) is not put into a new prefix: Wine finds it in the
    # prefix's font folder.
    local font
    for font in /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf; do
        [ -f "$font" ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/${font##*/}" ] &&
            cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
    done
    return 0
}

# The first Wine programs of a server start its system processes (services,
# the desktop window's explorer), which then live as long as the server and
# keep the standard output they inherited. Started here, with the output to
# a log, they hold no test's output open: CTest would wait for it to close.
ql_warm_up() {
    local arch probe
    for arch in x64 x86; do
        probe=$(ql_tool "$arch" probe)
        if [ -f "$probe" ]; then
            ql_wine "$arch" "$(ql_winpath "$probe")" workarea
        else
            ql_wine "$arch" reg query 'HKCU\Software\Wine'
        fi >>"$QL_STATE/warmup.log" 2>&1 || true
    done
}

ql_start() {
    mkdir -p "$QL_STATE"
    ql_stop 2>/dev/null || true
    ql_start_xvfb
    ql_ensure_prefix
    # A persistent server saves its start-up for every test. It must not
    # hold the caller's output open: CTest waits for that to close.
    "$QL_WINESERVER" -p >"$QL_STATE/wineserver.log" 2>&1 </dev/null
    ql_warm_up
    ql_log "Wine prefix $WINEPREFIX on DISPLAY $DISPLAY"
}

ql_stop() {
    if [ -d "$WINEPREFIX" ]; then
        "$QL_WINESERVER" -k 2>/dev/null || true
        "$QL_WINESERVER" -w 2>/dev/null || true
    fi
    ql_stop_xvfb
}

ql_cleanup_tmp() { [ -n "${QL_KEEP_TMP:-}" ] || rm -rf "$QL_TMP"; }

# For a test: the prefix and display that `start` made.
ql_attach() {
    [ -s "$QL_STATE/display" ] && [ -d "$WINEPREFIX/drive_c" ] ||
        ql_die "no Wine test environment: run 'bash tests/wine/lib.sh start' first (ctest does)"
    export DISPLAY=":$(head -n1 "$QL_STATE/display")"
    QL_TMP=$(mktemp -d "$QL_WINE_HOME/tmp.XXXXXX")
    # QL_KEEP_TMP=1 keeps the scripts and outputs of a test for a look.
    [ -n "${QL_KEEP_TMP:-}" ] && echo "test files in $QL_TMP" >&2
    trap 'ql_cleanup_tmp' EXIT
}

# --- running programs -----------------------------------------------------

# Z: is the root of the Unix file system in every prefix.
ql_winpath() {
    local p
    p=$(realpath -m "$1")
    echo "Z:${p//\//\\}"
}

# ql_wine ARCH PROGRAM ARGS...: runs a Windows program of that bitness.
# A bare name (reg, cscript, regsvr32) is taken from the system folder of
# that bitness.
ql_wine() {
    local arch=$1 program=$2
    shift 2
    local loader=$QL_WINE64 sysdir='C:\windows\system32'
    if [ "$arch" = x86 ]; then
        loader=$QL_WINE32
        sysdir='C:\windows\syswow64'
    fi
    case "$program" in
        *[/\\]*) ;;
        *) program="$sysdir\\$program.exe" ;;
    esac
    timeout --kill-after=5 "$QL_TIMEOUT" "$loader" "$program" "$@" </dev/null
}

ql_dll() { echo "$QL_OUT_DIR/$1/Quenlow.dll"; }
ql_tool() { echo "$QL_OUT_DIR/$1/testing/$2.exe"; }

# ql_require_file PATH: ends the test unless PATH (made by make dll) is there.
ql_require_file() { [ -f "$1" ] || ql_die "$1 is missing: run make dll"; }

# ql_require_dll ARCH [PROGRAM...]: ends the test unless the DLL of that
# bitness, its window probe and each named test program are there.
ql_require_dll() {
    local arch=$1 program
    shift
    ql_require_file "$(ql_dll "$arch")"
    for program in probe "$@"; do ql_require_file "$(ql_tool "$arch" "$program")"; done
}

# ql_run_checks ARCH PROGRAM QUIET WHAT: a check program of that bitness
# (one that exits non-zero when a check fails), its output printed without
# the lines that match the pattern QUIET; its exit status must be 0.
ql_run_checks() {
    local checks status
    checks=$(ql_tool "$1" "$2")
    ql_require_file "$checks"
    ql_wine "$1" "$(ql_winpath "$checks")" | tr -d '\r' | grep -v -- "$3"
    status=${PIPESTATUS[0]}
    ql_expect_eq "$4 (exit status)" 0 "$status"
}

ql_register() { ql_wine "$1" regsvr32 /s "$(ql_winpath "$(ql_dll "$1")")"; }
ql_unregister() { ql_wine "$1" regsvr32 /s /u "$(ql_winpath "$(ql_dll "$1")")"; }

# ql_register_for_test ARCH...: registers the DLL of each bitness (a failure
# ends the test); on exit they are unregistered and $QL_TMP is removed.
ql_register_for_test() {
    local arch
    for arch in "$@"; do
        ql_register "$arch" || ql_die "regsvr32 $arch failed"
    done
    trap "$(printf 'ql_unregister %q; ' "$@")ql_cleanup_tmp" EXIT
}

# ql_attach_registered ARCH [PROGRAM...]: the start of a test of one
# bitness's DLL: the Wine environment, the DLL, its probe and each named
# test program there, the DLL registered until the test exits.
ql_attach_registered() {
    ql_attach
    ql_require_dll "$@"
    ql_register_for_test "$1"
}

# Work area in pixels: $work_left $work_top $work_right $work_bottom.
ql_read_work_area() {
    local line
    line=$(ql_probe "${1:-x86}" workarea)
    work_left=$(ql_field "$line" left)
    work_top=$(ql_field "$line" top)
    work_right=$(ql_field "$line" right)
    work_bottom=$(ql_field "$line" bottom)
}

# ql_probe ARCH ARGS...: the window probe of that bitness (see probe.cpp).
ql_probe() {
    local arch=$1
    shift
    ql_wine "$arch" "$(ql_winpath "$(ql_tool "$arch" probe)")" "$@" | tr -d '\r'
}

# ql_cscript ARCH SCRIPT ARGS...: a VBScript or JScript under the console
# script host of that bitness; its output without carriage returns.
ql_cscript() {
    local arch=$1 script=$2
    shift 2
    ql_wine "$arch" cscript //nologo "$(ql_winpath "$script")" "$@" | tr -d '\r'
}

# ql_field LINE KEY: a value from a probe line (key=value, tab-separated).
ql_field() { printf '%s\n' "$1" | tr '\t' '\n' | sed -n "s/^$2=//p" | head -n1; }

# ql_bg OUT ARCH PROGRAM ARGS...: ql_wine in the background, its output
# to OUT. ql_bg_wait OUT waits for it (call it from the same shell, not in
# $(...)) and sets QL_BG_RC to its exit status.
ql_bg() {
    local out=$1
    shift
    rm -f "$out.rc"
    (ql_wine "$@" >"$out.raw" 2>"$out.err"; echo $? >"$out.rc") &
    QL_BG_PID=$!
}
ql_bg_wait() {
    local out=$1
    wait "$QL_BG_PID" 2>/dev/null || true
    tr -d '\r' <"$out.raw" >"$out"
    QL_BG_RC=$(cat "$out.rc" 2>/dev/null || echo missing)
}

# The VBScript lines every test script starts with: errors are reported,
# not raised; Pump keeps the script's thread dispatching messages inside a
# message box titled QuenlowPump until the probe dismisses it (ql_wine's
# timeout ends a box nobody dismisses). Wine's WScript.Sleep and
# WScript.Shell's Popup do not dispatch the calling thread's messages (the
# latter shows its box from another thread), VBScript's MsgBox does.
ql_vbs_prelude() {
    cat <<'VBS'
Option Explicit
Dim d, d2, x
Sub Pump()
    MsgBox "pumping", 64, "QuenlowPump"
End Sub
On Error Resume Next
VBS
}

# ql_vbs_report STATEMENT: VBScript lines that run STATEMENT and print
# "<statement> => <error number>". (Wine's VBScript has no Execute.)
ql_vbs_report() {
    printf '%s\nWScript.Echo "%s => " & Err.Number\nErr.Clear\n' "$1" "${1//\"/\"\"}"
}

# ql_check_cases NAME OUT CASES...: each case "statement|expected error"
# must appear in the script's output OUT as "statement => error".
ql_check_cases() {
    local name=$1 out=$2 c
    shift 2
    for c in "$@"; do
        ql_expect_eq "$name: ${c%|*}" "${c%|*} => ${c##*|}" \
            "$(grep -F -- "${c%|*} =>" "$out" | head -n1)"
    done
}

# ql_dismiss_pump ARCH: ends the script's Pump box (fails if none shows).
ql_dismiss_pump() { ql_probe "$1" msgbox 20000 --title QuenlowPump >/dev/null; }

# ql_popup_line LINES KEY VALUE: the probe line whose KEY is VALUE.
ql_popup_line() { printf '%s\n' "$1" | grep -P "(^|\t)$2=$3(\t|$)" | head -n1; }

# Checks the look every pop-up has from outside: visible, frameless, no
# taskbar button (a tool window, or owned by a hidden window, and never an
# app window).
ql_check_popup_window() {  # ql_check_popup_window WHAT LINE
    local what=$1 line=$2 style ex owner
    if [ -z "$line" ]; then
        ql_check "$what: the window exists" false
        return
    fi
    style=$(( $(ql_field "$line" style) ))
    ex=$(( $(ql_field "$line" exstyle) ))
    owner=$(( $(ql_field "$line" owner) ))
    ql_expect_eq "$what: visible" 1 "$(ql_field "$line" visible)"
    # WS_CAPTION | WS_THICKFRAME
    ql_expect_eq "$what: no frame or caption (style $(ql_field "$line" style))" 0 $(( style & 0x00C40000 ))
    ql_expect_eq "$what: not an app window" 0 "$(ql_field "$line" appwindow)"
    local hidden=0
    [ $(( ex & 0x80 )) -ne 0 ] || [ "$owner" -ne 0 ] && hidden=1
    ql_expect_eq "$what: no taskbar button (tool window or owned)" 1 "$hidden"
}

# --- checks ---------------------------------------------------------------

QL_FAILURES=0
ql_check() {  # ql_check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        QL_FAILURES=$((QL_FAILURES + 1))
    fi
}
ql_expect_eq() {  # ql_expect_eq DESCRIPTION EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then
        echo "ok   $1"
    else
        echo "FAIL $1: expected '$2', got '$3'"
        QL_FAILURES=$((QL_FAILURES + 1))
    fi
}
ql_finish() {
    if [ "$QL_FAILURES" -gt 0 ]; then
        echo "$QL_FAILURES check(s) failed"
        exit 1
    fi
    echo "all checks passed"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    case "${1:-}" in
        start) ql_start ;;
        stop) ql_stop ;;
        *) echo "usage: lib.sh start|stop" >&2; exit 2 ;;
    esac
fi
