#!/usr/bin/env bash
# A pop-up at 96, 120, 144 and 192 dpi (LogPixels in the prefix's
# registry): the window, its border, its icon and its close image all scale
# together. Pixel checks of a screenshot: the window's size, the border's
# box and width, and the ink extent of the icon and of the close image,
# which must fill their controls at that DPI (drawn for it, not left at
# their 96-dpi size). QL_KEEP_TMP=1 keeps the screenshots.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
arch=${1:-x64}
ql_attach
ql_require_dll "$arch"
cli_exe=$QL_OUT_DIR/$arch/quenlow-popup.exe
ql_require_file "$cli_exe"
command -v import >/dev/null && command -v convert >/dev/null || ql_die "ImageMagick (import, convert) is missing"

# Wine reads the user's LogPixels when a process starts.
set_dpi() { ql_wine x64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null; }
trap 'set_dpi 96; ql_cleanup_tmp' EXIT

for dpi in 96 120 144 192; do
    set_dpi "$dpi"
    ql_wine "$arch" "$(ql_winpath "$cli_exe")" --icon information --header "At $dpi dpi" \
        --body "The icon and the close image fill their controls." --time 0 --no-wait \
        >/dev/null 2>"$QL_TMP/cli.err" || ql_log "the CLI failed: $(cat "$QL_TMP/cli.err")"
    line=$(ql_probe "$arch" wait 1 30000 --title "Vyr Popup" --topmost --stable 300 | head -n1)
    if [ -z "$line" ]; then
        ql_check "$dpi dpi: the pop-up settles" false
        continue
    fi
    left=$(ql_field "$line" left); top=$(ql_field "$line" top)
    width=$(ql_field "$line" width); height=$(ql_field "$line" height)
    shot=$QL_TMP/popup-$dpi.png
    import -display "$DISPLAY" -window root -crop "${width}x${height}+$left+$top" +repage "$shot" 2>/dev/null
    convert "$shot" "$QL_TMP/popup-$dpi.ppm"
    # Expected sizes: twips at 1440 / dpi twips a pixel, rounded ties to even.
    result=$(python3 - "$QL_TMP/popup-$dpi.ppm" "$dpi" "$width" "$height" <<'PY'
import sys
path, dpi, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
data = open(path, 'rb').read()
parts = data.split(b'\n', 3)
w, h = map(int, parts[1].split())
px = parts[3]
def at(x, y):
    i = (y * w + x) * 3
    return px[i], px[i + 1], px[i + 2]
tpp = 1440.0 / dpi
def p(tw):
    return round(tw / tpp)
fails = []
def expect(what, ok, detail):
    if not ok:
        fails.append(f'{what}: {detail}')
expect('window width', width == p(5160), f'{width} px, expected {p(5160)}')
expect('window height', height == p(1230), f'{height} px, expected {p(1230)}')
border = lambda c: abs(c[0] - 128) <= 14 and abs(c[1] - 128) <= 14 and c[2] >= 230
import math
# The layout works from the window's size read back in twips (W, H): the
# border is an outline from (20, 20) twips, W - 15 x H - 15, from the pixel
# of its first twip to where its last twip rounds, 2 px thick at 96 dpi and
# as much thicker as the DPI; beneath the background box at (30, 30)
# twips, W - 60 x H - 60, which rounds as a window does.
W, H = width * tpp, height * tpp
pen = int(math.floor(2 * dpi / 96 + 0.5))
sl, st = int(math.floor(20 / tpp)), int(math.floor(20 / tpp))
sr, sb = p(W + 5), p(H + 5)
bl, bt = p(30), p(30)
br, bb = bl + p(W - 60), bt + p(H - 60)
def shown(lo, hi, first, after, size):
    lines = set(range(lo, lo + pen)) | set(range(hi - pen, hi))
    return sorted(i for i in lines if 0 <= i < size and not (first <= i < after))
want_rows, want_cols = shown(st, sb, bt, bb, height), shown(sl, sr, bl, br, width)
rows = [y for y in range(h) if sum(border(at(x, y)) for x in range(w)) > w // 2]
cols = [x for x in range(w) if sum(border(at(x, y)) for y in range(h)) > h // 2]
expect('border rows', rows == want_rows, f'{rows}, expected {want_rows}')
expect('border columns', cols == want_cols, f'{cols}, expected {want_cols}')
expect('border on all four sides', any(r < bt for r in rows) and any(r >= bb for r in rows)
       and any(c < bl for c in cols) and any(c >= br for c in cols), f'rows {rows} columns {cols}')
# Ink (neither white nor border) in a control's box, as a bounding box.
def ink_box(x0, y0, x1, y1):
    xs, ys = [], []
    for y in range(max(0, y0), min(h, y1)):
        for x in range(max(0, x0), min(w, x1)):
            c = at(x, y)
            if c != (255, 255, 255) and not border(c):
                xs.append(x); ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None
# imgIcon at (30 + 30, 30 + 120) twips, 720 x 720; the round icons leave a
# margin of 3 of 48 pixels.
ix, iy, isz = p(60), p(150), p(720)
box = ink_box(ix, iy, ix + isz, iy + isz)
expect('icon', box is not None and (box[2] - box[0]) >= isz * 40 // 48 and (box[3] - box[1]) >= isz * 40 // 48
       and box[0] >= ix and box[2] <= ix + isz, f'ink {box} in the control {ix},{iy} {isz} px')
# imgExit at (30 + 4770, 30 + 30) twips, 240 x 240; the frame leaves 1 of 16.
cx, cy, csz = p(30 + 4770), p(60), p(240)
box = ink_box(cx, cy, cx + csz, cy + csz)
expect('close image', box is not None and (box[2] - box[0]) >= csz * 13 // 16 and (box[3] - box[1]) >= csz * 13 // 16
       and box[0] >= cx and box[2] <= cx + csz, f'ink {box} in the control {cx},{cy} {csz} px')
print('ok' if not fails else '; '.join(fails))
PY
)
    ql_expect_eq "$dpi dpi: window, border, icon and close image at their scaled sizes" ok "$result"
    ql_close_all_popups "$arch"
done
ql_finish
