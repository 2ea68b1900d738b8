#!/usr/bin/env bash
# Text in a real pop-up on the screen, for one bitness:
# - word spaces next to an italic run are as wide, in ink, as the same
#   words' spaces without the italic (GDI synthesises Tahoma's italic by
#   slanting the upright, so its ink leans past its advances); the control
#   is the same words all upright, whose gaps are counted the same way.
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

# One-letter words, so that every gap is a word space: upright before and
# after italic ones, and an italic pair.
plain=$(body_gaps "H H H l l d")
styled=$(body_gaps "H <i>H</i> H <i>l</i> l <i>d</i>")
ql_log "word gaps: all upright: $plain; with italics: $styled"
ql_expect_eq "the control shows its five word spaces" 5 "$(wc -w <<<"$plain")"
ql_expect_eq "word spaces next to italic words are as wide as upright ones" "$plain" "$styled"

ql_finish
