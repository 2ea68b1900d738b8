#!/usr/bin/env bash
# How a body's images are read (ARCH: x86 or x64), with memhost.exe:
# - 10,000 spellings of one 14 MB picture (".\" repeats, letter case, "/"
#   for "\", the short name) in one body: under Wine's file trace the file
#   is opened for its bytes once per canonical name, not once per spelling.
# - A link to a file whose read stalls for 20 s (a FUSE file system, where
#   the machine has one): Popup returns while the read still hangs, so the
#   host's look at a marker name reaches the file system before the read's
#   end. The control: the read was really asked for (its start is logged).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:-x86}
ql_attach_registered "$arch" memhost
memhost=$(ql_winpath "$(ql_tool "$arch" memhost)")

dir=$QL_TMP/reads
mkdir -p "$dir/Pictures Folder"
python3 - "$dir/Pictures Folder/shell picture.bmp" <<'PY'
import struct, sys
width = height = 2200
stride = (width * 3 + 3) // 4 * 4
size = stride * height
head = b"BM" + struct.pack("<IHHI", 54 + size, 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, size, 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + info + b"\x80" * size)
PY
win=$(ql_winpath "$dir")
short=$(ql_wine "$arch" cmd /c "for %I in (\"$win\\Pictures Folder\\shell picture.bmp\") do @echo %~sI" 2>/dev/null | tr -d '\r' | tail -n1)
python3 - "$win" "$short" >"$QL_TMP/spellings.txt" <<'PY'
import sys
win, short = sys.argv[1], sys.argv[2]
def cased(text, mask):
    out, bit = [], 0
    for c in text:
        if c.isalpha():
            c = c.upper() if mask >> bit & 1 else c
            bit += 1
        out.append(c)
    return "".join(out)
# 10,000 spellings, no two alike: "." steps and letter case vary with i.
for i in range(10000):
    rest = cased("Pictures Folder\\shell picture.bmp", i // 60)
    path = win + "\\" + ".\\" * (i % 60) + rest
    if i % 5 == 2:
        path = path.replace("\\", "/")
    if i == 7 and short:
        path = short
    print(path)
PY
out=$QL_TMP/spellings.out
WINEDEBUG=trace+file ql_wine "$arch" "$memhost" images "$(ql_winpath "$QL_TMP/spellings.txt")" 10000 \
    2>"$QL_TMP/file.trace" | tr -d '\r' >"$out"
ql_expect_eq "the pop-up of 10,000 spellings showed" 1 "$(ql_field "$(grep '^shown=' "$out")" shown)"
opens=$(grep -aE 'trace:file:CreateFileW .*(shell picture|SHELL PICTURE|shell~|SHELLP)' "$QL_TMP/file.trace" -ci)
ql_check "the picture was opened ($opens times), at least once (the trace sees it)" test "$opens" -ge 1
ql_check "the picture was opened $opens times for 10,000 spellings, at most a few" test "$opens" -le 4

# The stall.
if [ -e /dev/fuse ] && /usr/bin/python3 -c 'import fusepy' 2>/dev/null && command -v fusermount3 >/dev/null; then
    mnt=$QL_TMP/stall
    log=$QL_TMP/stall.log
    mkdir -p "$mnt" && : >"$log"
    /usr/bin/python3 "$(dirname "$0")/memory/stallfs.py" "$mnt" 20 "$log" >"$QL_TMP/stallfs.out" 2>&1 &
    fs=$!
    for _ in $(seq 50); do [ -e "$mnt/a.bmp" ] && break; sleep 0.1; done
    if [ -e "$mnt/a.bmp" ]; then
        ln -s "$mnt/a.bmp" "$dir/link.bmp"
        printf '%s\n' "$win\\link.bmp" >"$QL_TMP/link.txt"
        QL_TIMEOUT=90 ql_wine "$arch" "$memhost" images "$(ql_winpath "$QL_TMP/link.txt")" 1 \
            "$(ql_winpath "$mnt")\\popup-returned" | tr -d '\r' >"$QL_TMP/link.out"
        ql_expect_eq "the pop-up with the stalling link showed" 1 "$(ql_field "$(grep '^shown=' "$QL_TMP/link.out")" shown)"
        ql_check "the control: the read of the stalling file was asked for" grep -qx read-start "$log"
        returned=$(grep -nx 'look /popup-returned' "$log" | head -n1 | cut -d: -f1)
        ended=$(grep -nx read-end "$log" | head -n1 | cut -d: -f1)
        ql_check "the host looked at its marker once Popup returned" test -n "$returned"
        ql_check "Popup returned while the read still hung (log: $(tr '\n' ' ' <"$log"))" \
            test "${returned:-999999}" -lt "${ended:-999999}" -o -z "$ended"
    else
        echo "skip the stall: the FUSE file system did not mount ($(cat "$QL_TMP/stallfs.out"))"
    fi
    fusermount3 -u "$mnt" 2>/dev/null || true
    kill "$fs" 2>/dev/null || true
    wait "$fs" 2>/dev/null || true
else
    echo "skip the stall: no FUSE here (/dev/fuse, python3-fusepy and fusermount3 are needed)"
fi
ql_finish
