#!/usr/bin/env bash
# The events of Display, for one bitness (x86|x64), heard by a compiled C++
# host (events_host.exe) whose sink records each event with the pop-up it
# names; every click is a real one, through the input queue. A link that
# the sink lets go is opened by the shell (a marker program stands in for
# the handler of the qlevents: scheme); one it takes over is not.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach
ql_require_dll "$arch" events_host marker quenlow-events
host=$(ql_winpath "$(ql_tool "$arch" events_host)")

dir=$QL_TMP/handler
mkdir -p "$dir"
cp "$(ql_tool "$arch" marker)" "$dir/marker.exe"
handler="\"$(ql_winpath "$dir")\\marker.exe\" \"%1\""
restore() {
    ql_wine "$arch" reg delete 'HKCR\qlevents' /f >/dev/null 2>&1
    ql_wine "$arch" reg delete 'HKCU\Software\Quenlow' /v AllowedLinkSchemes /f >/dev/null 2>&1
    ql_unregister "$arch"
    ql_cleanup_tmp
}
ql_register "$arch" || ql_die "regsvr32 $arch failed"
trap restore EXIT
ql_wine "$arch" reg add 'HKCR\qlevents' /v "URL Protocol" /d "" /f >/dev/null
ql_wine "$arch" reg add 'HKCR\qlevents\shell\open\command' /ve /d "$handler" /f >/dev/null ||
    ql_die "cannot set the handler of qlevents:"
ql_wine "$arch" reg add 'HKCU\Software\Quenlow' /v AllowedLinkSchemes /d qlevents /f >/dev/null

# run COMMAND: events_host's output in $out.
run() {
    out=$QL_TMP/$1.out
    ql_wine "$arch" "$host" "$1" | tr -d '\r' >"$out"
    ql_expect_eq "$1: exit status" 0 "${PIPESTATUS[0]}"
    ql_expect_eq "$1: no event came inside ShowPopup" "events-inside-showpopup=0" \
        "$(grep '^events-inside-showpopup=' "$out")"
    ql_expect_eq "$1: every event came on the host's thread" "events-off-thread=0" \
        "$(grep '^events-off-thread=' "$out")"
}
events() { grep "^event $1 " "$out" | cut -d' ' -f3-; }

# 1. The body, a link let go, the close image; a link taken over, the
# display time; five pop-ups, of which the fifth closes the first of them.
run clicks
ql_expect_eq "clicks: the class names the events as its default source" "default-source-is-events=1" \
    "$(grep '^default-source-is-events=' "$out")"
ql_expect_eq "clicks: the class's description is Display's" "class-info-is-display=1" \
    "$(grep '^class-info-is-display=' "$out")"
ql_expect_eq "clicks: ... with the events as its default source" "class-info-source-is-events=1" \
    "$(grep '^class-info-source-is-events=' "$out")"
ql_expect_eq "clicks: the object's description: the old members, and ShowPopup" "typeinfo Popup=0x60030007
typeinfo Icon=0x68030006
typeinfo ShowPopup=0x60040000" "$(grep '^typeinfo ' "$out")"
ql_expect_eq "clicks: the sink connected" "connected=1" "$(grep '^connected=' "$out")"
ql_expect_eq "clicks: each ShowPopup returned a number and showed a window" 7 \
    "$(grep -c '^showed p[0-9] number-nonzero=1 window=1$' "$out")"
expected="shown p1
clicked p1
link p1 qlevents:open
closed p1 2
shown p2
link p2 qlevents:take
closed p2 1
shown p3
shown p4
shown p5
shown p6
closed p3 3
shown p7"
ql_expect_eq "clicks: every event, its pop-up and their order" "$expected" "$(events main)"
for _ in $(seq 50); do [ -s "$dir/marker.log" ] && break; sleep 0.1; done
ql_check "clicks: the link the sink let go was opened by the shell" grep -q 'qlevents:open' "$dir/marker.log"
ql_check "clicks: the link the sink took over was not" test "$(grep -c 'qlevents:take' "$dir/marker.log")" -eq 0
ql_expect_eq "clicks: a released object lets its sink go at once" "sink-refs-after-release=1" \
    "$(grep '^sink-refs-after-release=' "$out")"
ql_expect_eq "clicks: pop-ups of a released object tell nothing when they close" "heard-after-release=0" \
    "$(grep '^heard-after-release=' "$out")"

# 2. The object released right after ShowPopup, without Unadvise: the
# pop-up lives and closes on its own, the sink hears nothing and is let go,
# and the DLL may unload afterwards.
run release
ql_expect_eq "release: the sink is let go with the object" "sink-refs-after-release=1" \
    "$(grep '^sink-refs-after-release=' "$out")"
ql_expect_eq "release: the pop-up closed by itself" "closed-by-itself=1" "$(grep '^closed-by-itself=' "$out")"
ql_expect_eq "release: nothing was heard" "heard=0" "$(grep '^heard=' "$out")"
ql_expect_eq "release: the DLL unloads once the pop-up has gone" "dll-loaded=0" "$(grep '^dll-loaded=' "$out")"

# 3. A sink that fails with an exception, connected first, harms neither
# the pop-up nor the sink after it.
run failing
ql_expect_eq "failing: the failing sink heard both events" "shown p1
closed p1 1" "$(events failing)"
ql_expect_eq "failing: so did the sink after it" "shown p1
closed p1 1" "$(events main)"

# 4. A sink that shows a message box when the second pop-up has risen: the
# stack stays as it was while the box is up and after it.
run box
ql_expect_eq "box: the box was shown and closed" "box-found=1" "$(grep '^box-found=' "$out")"
a_before=$(sed -n 's/^a-before=//p' "$out")
IFS=, read -r al at ar ab <<<"$a_before"
h=$((ab - at))
above="$al,$((at - h)),$ar,$at"
ql_expect_eq "box: the first pop-up stays in its slot while the box is up" "a-during=$a_before" \
    "$(grep '^a-during=' "$out")"
ql_expect_eq "box: the second stands directly on it" "b-during=$above" "$(grep '^b-during=' "$out")"
ql_expect_eq "box: the first pop-up's slot afterwards" "a-after=$a_before" "$(grep '^a-after=' "$out")"
ql_expect_eq "box: the second's slot afterwards" "b-after=$above" "$(grep '^b-after=' "$out")"
ql_expect_eq "box: both are top-most" "topmost-after=11" "$(grep '^topmost-after=' "$out")"
ql_expect_eq "box: the events around the box" "shown p1
shown p2
closed p2 2
closed p1 2" "$(events main)"

# 5. A pop-up that closes while a failing start-up's error box is up inside
# ShowPopup: its Closed comes after ShowPopup has returned. (The refused
# pop-up is shown where it stands, and rises there.)
run errorbox
ql_expect_eq "errorbox: the start-up's error box was up" "error-box-found=1" "$(grep '^error-box-found=' "$out")"
ql_expect_eq "errorbox: nothing was heard inside ShowPopup" "heard-during-showpopup=0" \
    "$(grep '^heard-during-showpopup=' "$out")"
ql_expect_eq "errorbox: the first pop-up's events, after it, then the second's rising" "shown p1
closed p1 1
shown p2" "$(events main)"

# 6. A thread that ends under its pop-up (shown through Popup), its object
# still held: the pop-up closes, and its sink hears why, on that thread.
run threadend
ql_expect_eq "threadend: the events of the thread's pop-up" "thread-event shown
thread-event closed reason=4" "$(grep '^thread-event ' "$out")"
ql_expect_eq "threadend: heard on the ending thread" "closed-on-its-thread=1" \
    "$(grep '^closed-on-its-thread=' "$out")"
ql_expect_eq "threadend: no window is left" "windows-left=0" "$(grep '^windows-left=' "$out")"

# 7. The C++ example hears its pop-up rise and close on time.
out=$QL_TMP/example.out
ql_wine "$arch" "$(ql_winpath "$(ql_tool "$arch" quenlow-events)")" 1 | tr -d '\r' >"$out"
ql_expect_eq "example: exit status" 0 "${PIPESTATUS[0]}"
n=$(sed -n 's/^showed pop-up //p' "$out")
ql_expect_eq "example: what it printed" "showed pop-up $n
pop-up $n is on screen
pop-up $n closed: display time" "$(cat "$out")"

# 8. What Wine's script hosts connect: with a prefix (WScript.CreateObject)
# or WScript.ConnectObject. Where a way fails with error 445 (not
# supported), the script still shows its pop-up through ShowPopup.
script=$(ql_winpath "$QL_SOURCE_DIR/tests/wine/events/script_events.vbs")
for hostexe in cscript wscript; do
    for how in prefix connect; do
        log=$QL_TMP/$hostexe-$how.log
        ql_bg "$log.run" "$arch" "$hostexe" //nologo "$script" "$(ql_winpath "$log")" "$how"
        sleep 3  # the one-second pop-up rises and closes while the box pumps
        ql_dismiss_pump "$arch"
        ql_bg_wait "$log.run"
        step=$(tr -d '\r' <"$log" | sed -n 's/^\(createobject-prefix\|connectobject\) err=\([0-9-]*\).*/\2/p')
        heard=$(tr -d '\r' <"$log" | grep -cE '^(shown|closed) ')
        ql_log "$arch $hostexe $how: connecting gave error ${step:-?}, $heard event(s) heard"
        if [ "$step" = 0 ]; then
            ql_expect_eq "$hostexe $how: connected, so both events are heard" 2 "$heard"
        else
            ql_expect_eq "$hostexe $how: not supported by this script host" 445 "$step"
            ql_expect_eq "$hostexe $how: nothing heard" 0 "$heard"
        fi
    done
    ql_check "$hostexe: ShowPopup from VBScript returned a number" \
        grep -q '^showpopup err=0 n=[1-9]' <(tr -d '\r' <"$QL_TMP/$hostexe-connect.log")
done
ql_finish
