#!/usr/bin/env bash
# Every frame of a pop-up is whole, and the stack stands as a person should
# see it. A native X client samples the screen's bottom-right corner every
# 10 ms or so while four pop-ups rise, one of them translucent, and four
# more after them; in every sample in which a pop-up shows, its border, its
# header ink and its close image are there, and no black block shows
# anywhere (a window shown before its first frame). In the same server grab
# it reads the X stacking of the pop-ups' windows: no pop-up stands above an
# older one that it overlaps, every uncovered pop-up shows what it showed
# when first seen whole, and no pop-up's frame shows where no pop-up window
# stands (a ghost). A control run then makes each of those three faults on
# a standing pop-up and must see each. The figures are printed: samples
# taken, samples with a pop-up visible, defects of each kind.
#
#   bash test_frames.sh [x86|x64]      (QL_KEEP_TMP=1 keeps defective samples)
#
# QL_FRAMES_CLI names another build's quenlow-popup.exe, for figures of
# that build side by side with this one.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
arch=${1:-x64}
ql_attach
ql_require_dll "$arch"
cli_exe=${QL_FRAMES_CLI:-$QL_OUT_DIR/$arch/quenlow-popup.exe}
ql_require_file "$cli_exe"
command -v cc >/dev/null || ql_die "a C compiler is needed for the sampler"
command -v xsetroot >/dev/null || ql_die "xsetroot is missing"
sampler=$QL_TMP/frame_sampler
cc -O2 -o "$sampler" "$(dirname "$0")/frames/frame_sampler.c" -lXext -lX11 ||
    ql_die "the sampler does not build (libx11-dev, libxext-dev?)"

# A desktop colour instead of X's black, which a black block would match.
xsetroot -display "$DISPLAY" -solid '#3a6e8f'
read -r screen_w screen_h < <(xwininfo -display "$DISPLAY" -root |
    awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')
ql_read_work_area "$arch"
# The corner where the stack of four rises, with room to spare.
crop_w=$(( screen_w < 480 ? screen_w : 480 ))
crop_h=$(( screen_h < 480 ? screen_h : 480 ))
crop_x=$(( work_right - crop_w )); [ $crop_x -ge 0 ] || crop_x=0
crop_y=$(( work_bottom - crop_h )); [ $crop_y -ge 0 ] || crop_y=0
dumps=$QL_TMP/defects
mkdir -p "$dumps"
stop=$QL_TMP/stop
"$sampler" "$crop_x" "$crop_y" "$crop_w" "$crop_h" 30000 10 "$stop" "$dumps" >"$QL_TMP/sampler.out" 2>&1 &
sampler_pid=$!

show() {  # show HEADER OPACITY
    local opacity=()
    [ "$2" = 0 ] || opacity=(--opacity "$2")
    ql_wine "$arch" "$(ql_winpath "$cli_exe")" --icon information --header "$1" \
        --body "Body of <b>$1</b>, day one, key two." --time 12 "${opacity[@]}" --no-wait \
        >/dev/null 2>"$QL_TMP/cli.err" || ql_log "the CLI failed: $(cat "$QL_TMP/cli.err")"
}
# Two rounds: four rise into an empty corner, then four more into the full
# one (the oldest close, the others are nudged down and re-stacked).
for round in 1 2; do
    show "First notice" 0
    show "Second notice" 60
    show "Third notice" 0
    show "Fourth notice" 0
    ql_probe "$arch" wait 4 30000 --title "Vyr Popup" --topmost --stable 500 >/dev/null ||
        ql_log "the pop-ups did not settle"
done
touch "$stop"
wait "$sampler_pid"
ql_close_all_popups "$arch" 2>/dev/null || true

# The control: one pop-up standing, on which the sampler makes each fault.
show "Control notice" 0
ql_probe "$arch" wait 1 30000 --title "Vyr Popup" --topmost --stable 500 >/dev/null ||
    ql_log "the control pop-up did not settle"
"$sampler" --control "$crop_x" "$crop_y" "$crop_w" "$crop_h" 15000 10 "$QL_TMP/no-stop" \
    >"$QL_TMP/control.out" 2>&1
ql_close_all_popups "$arch" 2>/dev/null || true
control=$(grep '^control ' "$QL_TMP/control.out")
echo "frame sampler control: $control"
for kind in order look ghost; do
    seen=$(sed -n "s/.* $kind=\([0-9]*\).*/\1/p" <<<"$control")
    ql_check "the control's fault of kind $kind is seen (${seen:-none})" test "${seen:-0}" -ge 1
done

cat "$QL_TMP/sampler.out" | head -20
summary=$(tail -n1 "$QL_TMP/sampler.out")
samples=$(sed -n 's/.*samples=\([0-9]*\).*/\1/p' <<<"$summary")
visible=$(sed -n 's/.*visible=\([0-9]*\).*/\1/p' <<<"$summary")
defects=$(sed -n 's/.*defects=\([0-9]*\).*/\1/p' <<<"$summary")
popups=$(sed -n 's/.*popups_max=\([0-9]*\).*/\1/p' <<<"$summary")
order=$(sed -n 's/.* order=\([0-9]*\).*/\1/p' <<<"$summary")
look=$(sed -n 's/.* look=\([0-9]*\).*/\1/p' <<<"$summary")
ghost=$(sed -n 's/.* ghost=\([0-9]*\).*/\1/p' <<<"$summary")
echo "frame sampler: $samples samples, $visible with a pop-up visible, $defects defects, up to $popups pop-ups at once"
echo "frame sampler: $order samples with a pop-up above an older one, $look with an uncovered pop-up changed, $ghost with a ghost"
ql_check "the sampler took samples while the pop-ups rose ($samples)" test "${samples:-0}" -ge 50
ql_check "pop-ups were seen in the samples ($visible)" test "${visible:-0}" -ge 10
ql_check "all four pop-ups were seen at once ($popups)" test "${popups:-0}" -ge 4
ql_expect_eq "no sample shows a pop-up above an older one it overlaps" 0 "${order:-missing}"
ql_expect_eq "no uncovered pop-up ever shows other than its own look" 0 "${look:-missing}"
ql_expect_eq "no pop-up frame shows where no pop-up window stands" 0 "${ghost:-missing}"
ql_expect_eq "no sample shows a partial pop-up or a black block" 0 "${defects:-missing}"
ql_finish
