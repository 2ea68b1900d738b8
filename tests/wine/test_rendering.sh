#!/usr/bin/env bash
# The body of a real pop-up on the screen, and its links (x86):
# - a link that the style sheet beside the DLL makes red shows red pixels
#   in the body area of a screenshot of the X display; the same body
#   without that sheet shows none;
# - a click on a link to a local .ini file opens it with the shell's
#   default handler (notepad in a stock prefix);
# - a click on a "javascript:void(0)" link opens nothing.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
arch=x86
ql_attach
ql_require_motion_tools "$arch"
command -v import >/dev/null && command -v convert >/dev/null || ql_die "ImageMagick (import, convert) is missing"

# A copy of the DLL in a folder of its own (with a space in its name), with
# a sheet that makes links big, bold and red.
red_dir="$QL_TMP/red component"
mkdir -p "$red_dir"
cp "$(ql_dll "$arch")" "$red_dir/Quenlow.dll"
cat >"$red_dir/Pelmark.css" <<'CSS'
body { margin: 0; background-color: #ffffff; }
a { color: #ff0000; font-size: 20px; font-weight: bold; text-decoration: none; }
CSS
ql_register_red() { ql_wine "$arch" regsvr32 /s "$(ql_winpath "$red_dir/Quenlow.dll")"; }
ql_register_red || ql_die "regsvr32 of the copy failed"
trap 'ql_wine "$arch" regsvr32 /s /u "$(ql_winpath "$red_dir/Quenlow.dll")"; ql_unregister "$arch"; ql_cleanup_tmp' EXIT

target=$QL_TMP/quenlow-link-target.ini
printf '[quenlow]\nopened=1\n' >"$target"
link_body() { printf '<a href="%s">WWWWWWWWWWWW</a>' "$1"; }

# red_pixels LINE: red pixels in the body area (the view: 58, 34, 273 x 37
# px inside a pop-up of the design size) of a screenshot.
red_pixels() {
    local left top shot=$QL_TMP/shot.png
    left=$(($(ql_field "$1" left) + 58))
    top=$(($(ql_field "$1" top) + 34))
    import -display "$DISPLAY" -window root -crop "273x37+$left+$top" +repage "$shot" 2>/dev/null || {
        echo -1
        return
    }
    convert "$shot" -depth 8 txt:- | awk -F'[(),]+' 'NR > 1 && $3 + 0 >= 160 && $4 + 0 <= 90 && $5 + 0 <= 90 { n++ }
        END { print n + 0 }'
}

# visible_others: visible top-level windows that are not pop-ups (nor the
# tooltip that shows a hovered link's address).
visible_others() { ql_probe "$arch" list | grep -v "Vyr Popup" | grep -v "class=tooltips_class32" | sed 's/\t.*//' | sort; }

# 1. The red link, then a click on it.
ql_host2 ini "$arch" --body "$(link_body "$(ql_winpath "$target")")" --time 0 --pump 30000 --until-closed
ql_settle 1 "$arch"
popup=$(ql_nth 1)
red=$(red_pixels "$popup")
ql_check "a link styled red by the sheet shows red pixels in the body ($red)" test "$red" -ge 40
before=$(visible_others)
click_x=$(($(ql_field "$popup" left) + 58 + 20))
click_y=$(($(ql_field "$popup" top) + 34 + 9))
ql_probe "$arch" click "$click_x" "$click_y"
start=$(date +%s%N)
notepad=$(ql_probe "$arch" wait 1 20000 --class Notepad)
ql_check "a click on a link to a .ini file opens notepad ($(( ($(date +%s%N) - start) / 1000000 )) ms)" \
    test -n "$notepad"
ql_check "notepad shows the linked file" ql_quiet ql_probe "$arch" wait 1 10000 --class Notepad --title quenlow-link-target
for hwnd in $(sed 's/^hwnd=\([^\t]*\).*/\1/' <<<"$notepad"); do ql_probe "$arch" close "$hwnd"; done
ql_check "notepad closes" ql_probe "$arch" gone 10000 --class Notepad
ql_close_all_popups "$arch"
ql_host2_wait ini

# 2. The same place on a "javascript:void(0)" link: nothing opens. The
# notepad above took well under the 3 s looked at here.
ql_host2 void "$arch" --body "$(link_body 'javascript:void(0)')" --time 0 --pump 30000 --until-closed
ql_settle 1 "$arch"
popup=$(ql_nth 1)
ql_check "the void link is drawn too ($(red_pixels "$popup") red pixels)" test "$(red_pixels "$popup")" -ge 40
before=$(visible_others)
ql_probe "$arch" click $(($(ql_field "$popup" left) + 58 + 20)) $(($(ql_field "$popup" top) + 34 + 9))
ql_check "a void link opens no notepad" ql_not ql_quiet ql_probe "$arch" wait 1 3000 --class Notepad
ql_expect_eq "no other window appears after the void link" "$before" "$(visible_others)"
ql_close_all_popups "$arch"
ql_host2_wait void

# 3. The same body with the DLL's own sheet: no red in the body.
ql_register "$arch" || ql_die "regsvr32 $arch failed"
ql_host2 plain "$arch" --body "$(link_body 'javascript:void(0)')" --time 0 --pump 30000 --until-closed
ql_settle 1 "$arch"
ql_expect_eq "the same link without the red sheet shows no red" 0 "$(red_pixels "$(ql_nth 1)")"
ql_close_all_popups "$arch"
ql_host2_wait plain

ql_finish
