#!/usr/bin/env bash
# Takes the README's pictures: a real stack of four pop-ups, shown by the
# command-line host under Wine on an Xvfb of its own.
#
#   bash tools/screenshots.sh OUT DOCS
#
# OUT is where `make dll` put x64/; DOCS receives screenshot.png (the
# settled stack) and stack.gif (the pop-ups rising into it). The Wine
# prefix and the display are made for this run and removed afterwards.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:?usage: screenshots.sh OUT DOCS}")
docs=$(realpath -m "${2:?usage: screenshots.sh OUT DOCS}")
cli=$out/x64/quenlow-popup.exe
[ -f "$cli" ] || { echo "error: $cli is missing: run make dll" >&2; exit 1; }

export QL_OUT_DIR=$out QL_WINE_HOME=$out/wine-shots QL_SCREEN=1024x768x24
# shellcheck source=../tests/wine/lib.sh
source "$src/tests/wine/lib.sh"
set +u
ql_start
trap 'ql_stop; rm -rf "$QL_WINE_HOME"' EXIT
set -u
work=$QL_WINE_HOME/frames
mkdir -p "$work" "$docs"

# A desktop-like background instead of Xvfb's black.
xsetroot -solid '#3a6ea5'

# The stack lives in the bottom-right corner: 4 x 82 px high, 344 px wide.
crop=440x400+584+368

# Frames while the pop-ups rise, taken in the background.
(for i in $(seq -w 0 79); do
    import -window root -crop "$crop" +repage "$work/frame$i.png" 2>/dev/null || true
    sleep 0.05
done) &
frames_pid=$!

show() {  # show ICON HEADER BODY
    ql_wine x64 "$(ql_winpath "$cli")" --icon "$1" --header "$2" --body "$3" --time 30 --no-wait \
        >/dev/null 2>"$work/cli.err" || { cat "$work/cli.err" >&2; exit 1; }
}
show information "Backup finished" "All <b>1,204</b> files were copied to <i>\\\\nas\\backup</i>."
sleep 0.7
show mail "New mail from Dana" "Re: <i>Quarterly figures</i> &mdash; looks good, ship it."
sleep 0.7
show exclamation "Disk almost full" "Drive C: has <span style=\"color:#c00000\">2 GB</span> left."
sleep 0.7
show rss "Feed updated" "<b>3</b> new articles in <a href=\"https://example.com/\">Release notes</a>."
wait "$frames_pid"
sleep 1
import -window root -crop "$crop" +repage "$docs/screenshot.png"
convert -delay 10 -loop 0 "$work"/frame*.png -layers Optimize "$docs/stack.gif"
echo "saved $docs/screenshot.png and $docs/stack.gif"
