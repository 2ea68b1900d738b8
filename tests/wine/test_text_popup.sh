#!/usr/bin/env bash
# Text in a real pop-up on the screen, for one bitness:
# - word spaces next to an italic run are as wide, in ink, as the same
#   words' spaces without the italic (GDI synthesises Tahoma's italic by
#   slanting the upright, so its ink leans past its advances); the control
#   is the same words all upright, whose gaps are counted the same way;
# - a 41-character Japanese header, which has no space, wraps in the
#   label at a place where Japanese may break: its second line shows ink,
#   where a header that fits one line shows none.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
arch=${1:?x86 or x64}
ql_motion_attach "$arch"
command -v import >/dev/null && command -v convert >/dev/null || ql_die "ImageMagick (import, convert) is missing"

# shot LINE X Y W H: a grab of that box of the pop-up's window, as PNG.
shot() {
    local out=$QL_TMP/shot-$RANDOM.png
    import -display "$DISPLAY" -window root \
        -crop "$4x$5+$(($(ql_field "$1" left) + $2))+$(($(ql_field "$1" top) + $3))" +repage "$out" 2>/dev/null
    echo "$out"
}

# gaps PNG: the runs of columns without ink between columns with ink,
# left to right, as "a b c"; ink is any pixel darker than mid-grey.
gaps() {
    convert "$1" -colorspace gray -depth 8 txt:- | awk -F'[,:() ]+' '
        NR > 1 { if ($1 + 1 > w) w = $1 + 1; if ($4 + 0 < 128) ink[$1] = 1 }
        END { s = ""; run = -1
              for (x = 0; x < w; x++) {
                  if (ink[x]) { if (run > 0) s = s (s == "" ? "" : " ") run; run = 0 }
                  else if (run >= 0) run++
              }
              print s }'
}

# body_gaps BODY: shows a pop-up with that body, prints the gaps of its
# body area (the view: 58, 34, 273 x 37 px inside a pop-up of the design
# size) and closes it.
body_gaps() {
    ql_host2 words "$arch" --body "$1" --time 0 --pump 30000 --until-closed
    ql_settle 1 "$arch" >&2
    gaps "$(shot "$(ql_nth 1)" 58 34 273 37)"
    ql_close_all_popups "$arch" >&2
    ql_host2_wait words
}

# One-letter words, so that every gap is a word space: upright ones before
# and after italic ones.
plain=$(body_gaps "H H H l l d")
styled=$(body_gaps "H <i>H</i> H <i>l</i> l <i>d</i>")
ql_log "word gaps: all upright: $plain; with italics: $styled"
ql_expect_eq "the control shows its five word spaces" 5 "$(wc -w <<<"$plain")"
ql_expect_eq "word spaces next to italic words are as wide as upright ones" "$plain" "$styled"

# ink_rows PNG: the rows with ink, top to bottom, as "0 1 2 ...".
ink_rows() {
    convert "$1" -colorspace gray -depth 8 txt:- | awk -F'[,:() ]+' '
        NR > 1 && $4 + 0 < 128 { ink[$2] = 1; if ($2 + 1 > h) h = $2 + 1 }
        END { s = ""; for (y = 0; y < h; y++) if (ink[y]) s = s (s == "" ? "" : " ") y; print s }'
}

# header_rows HEADER: shows a pop-up with that header and prints the rows
# of its header label (58, 4, 257 x 24 px in a pop-up of the design size)
# that have ink.
header_rows() {
    ql_host2 header "$arch" --header "$1" --body "x" --time 0 --pump 30000 --until-closed
    ql_settle 1 "$arch" >&2
    ink_rows "$(shot "$(ql_nth 1)" 58 4 257 24)"
    ql_close_all_popups "$arch" >&2
    ql_host2_wait header
}

# rows_from N ROWS: how many of ROWS are N or lower down.
rows_from() { local n=0 r; for r in $2; do [ "$r" -ge "$1" ] && n=$((n + 1)); done; echo $n; }

japanese="新しいバックアップが完了しました。詳細はログファイルを確認してください。今すぐです"
ql_expect_eq "the Japanese header has 41 characters" 82 "$(printf '%s' "$japanese" | iconv -f UTF-8 -t UTF-16LE | wc -c)"
short=$(header_rows "Backup finished")
long=$(header_rows "$japanese")
ql_log "rows with ink: a short header: $short; the Japanese one: $long"
# The first line's ink lies in rows 0 to 12 (Tahoma bold at 11 px is 13 px
# a line, descenders included); a second line's starts below row 13.
ql_check "the short header shows ink on its line" test "$(rows_from 0 "$short")" -ge 5
ql_expect_eq "the short header has no second line" 0 "$(rows_from 14 "$short")"
ql_check "the Japanese header shows ink on a second line" test "$(rows_from 14 "$long")" -ge 4

ql_finish
