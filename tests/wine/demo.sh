#!/usr/bin/env bash
# make demo: registers both DLLs in a private Wine prefix (made once under
# OUT/wine-demo, then reused), runs tests/wine/demo.vbs through the 32-bit
# and the 64-bit cscript, saves the pop-ups rising into their stack as
# frames (OUT/demo-stack/*.png and OUT/demo-stack.gif, the bottom-right
# corner of the screen) and a screenshot to OUT/demo.png once they have
# settled. Without DISPLAY it runs on an Xvfb of its own and
# ends right after the screenshot; with DISPLAY the pop-ups show on that
# screen and the demo ends when they have closed (or after DEMO_SECONDS).
#
#   bash tests/wine/demo.sh [OUT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "${1:-$here/../../out}")
export QL_OUT_DIR=$out
export QL_WINE_HOME=$out/wine-demo
export QL_TIMEOUT=${DEMO_SECONDS:-60}
source "$here/lib.sh"
set -euo pipefail

for arch in x86 x64; do
    [ -f "$(ql_dll "$arch")" ] || ql_die "$(ql_dll "$arch") is missing: run make dll"
    [ -f "$(ql_tool "$arch" probe)" ] || ql_die "$(ql_tool "$arch" probe) is missing: run make dll"
done

own_display=0
frames_pid=
cleanup() {
    [ -z "$frames_pid" ] || kill "$frames_pid" 2>/dev/null || true
    "$QL_WINESERVER" -k 2>/dev/null || true
    "$QL_WINESERVER" -w 2>/dev/null || true
    [ "$own_display" = 1 ] && ql_stop_xvfb
    return 0
}
trap cleanup EXIT

mkdir -p "$QL_STATE"
if [ -z "${DISPLAY:-}" ]; then
    ql_start_xvfb
    own_display=1
    # A desktop colour instead of X's black, as a screen would have.
    xsetroot -solid '#3a6e8f' 2>/dev/null || true
fi
ql_log "display $DISPLAY"
ql_ensure_prefix
"$QL_WINESERVER" -p >"$QL_STATE/wineserver.log" 2>&1 </dev/null

ql_register x86 || ql_die "regsvr32 of the 32-bit DLL failed"
ql_register x64 || ql_die "regsvr32 of the 64-bit DLL failed"
ql_log "registered $(ql_dll x86) and $(ql_dll x64)"

# Frames of the corner every tenth of a second while the pop-ups rise,
# taken in the background until they have settled.
frames=$out/demo-stack
rm -rf "$frames" "$out/demo-stack.gif"
mkdir -p "$frames"
read -r screen_w screen_h < <(xwininfo -display "$DISPLAY" -root | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')
crop=460x420+$((screen_w - 460))+$((screen_h - 420))
(i=0; while [ $i -lt 300 ]; do
    import -display "$DISPLAY" -window root -crop "$crop" +repage \
        "$(printf '%s/frame%03d.png' "$frames" $i)" 2>/dev/null || true
    i=$((i + 1)); sleep 0.05
done) &
frames_pid=$!

script=$(ql_winpath "$here/demo.vbs")
ql_bg "$QL_STATE/demo-x86.out" x86 cscript //nologo "$script" x86
pid86=$QL_BG_PID
ql_probe x64 wait 3 30000 --title "Vyr Popup" --topmost >/dev/null ||
    ql_die "the 32-bit script's pop-ups did not appear"
ql_bg "$QL_STATE/demo-x64.out" x64 cscript //nologo "$script" x64
pid64=$QL_BG_PID
windows=$(ql_probe x64 wait 4 30000 --title "Vyr Popup" --topmost --stable 500) ||
    ql_die "the pop-ups did not settle"
ql_log "$(printf '%s\n' "$windows" | grep -c .) pop-ups in the corner"
kill "$frames_pid" 2>/dev/null || true
wait "$frames_pid" 2>/dev/null || true
n=$(find "$frames" -name 'frame*.png' -size +0 | wc -l)
[ "$n" -ge 2 ] || ql_die "no frames of the pop-ups rising were taken"
convert -delay 10 -loop 0 "$frames"/frame*.png -layers Optimize "$out/demo-stack.gif"
ql_log "$n frames of the stack rising in $frames and $out/demo-stack.gif"
# Every frame shows whole pop-ups only: judged by the frame test's sampler
# when a C compiler is there.
if command -v cc >/dev/null && cc -O2 -o "$QL_STATE/frame_sampler" "$here/frames/frame_sampler.c" -lXext -lX11 2>/dev/null; then
    for f in "$frames"/frame*.png; do [ -s "$f" ] && convert "$f" "${f%.png}.ppm"; done
    verdict=$("$QL_STATE/frame_sampler" --files "$frames"/frame*.ppm)
    rm -f "$frames"/frame*.ppm
    printf '%s\n' "$verdict" | grep '^defective' >&2 || true
    ql_log "frames judged: $(tail -n1 <<<"$verdict")"
    grep -q ' defects=0 ' <<<"$(tail -n1 <<<"$verdict")" || ql_die "some frames show a partial pop-up"
fi

# The scripts' message boxes stand in the middle of the screen: out of the
# picture while it is taken.
for arch in x86 x64; do
    ql_probe x64 msgbox 10000 --title "Quenlow demo $arch" --hide >/dev/null ||
        ql_die "the $arch script's message box did not show"
done
sleep 0.3   # let the screen repaint where the boxes were
import -display "$DISPLAY" -window root "$out/demo.png"
ql_log "screenshot $out/demo.png"

if [ "$own_display" = 0 ]; then
    for arch in x86 x64; do
        ql_probe x64 msgbox 5000 --title "Quenlow demo $arch" --show --all >/dev/null || true
    done
    ql_log "the pop-ups close after 25 s (or press OK in the message boxes)"
    ql_probe x64 gone $(( ${DEMO_SECONDS:-60} * 1000 )) --title "Vyr Popup" >/dev/null || true
fi
for arch in x86 x64; do
    ql_probe x64 msgbox 2000 --title "Quenlow demo $arch" --all >/dev/null || true
done
QL_BG_PID=$pid86; ql_bg_wait "$QL_STATE/demo-x86.out"; rc86=$QL_BG_RC
QL_BG_PID=$pid64; ql_bg_wait "$QL_STATE/demo-x64.out"; rc64=$QL_BG_RC
[ "$rc86" = 0 ] && [ "$rc64" = 0 ] || ql_die "cscript ended with $rc86 (x86) and $rc64 (x64)"
echo "demo: pop-ups shown; screenshot in $out/demo.png, the stack rising in $out/demo-stack.gif"
