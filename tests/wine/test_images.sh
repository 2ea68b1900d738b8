#!/usr/bin/env bash
# What an <img> in a body opens as soon as its pop-up shows (x86,
# harden.exe images): a table of sources, one pop-up each, under Wine's
# file trace. Network paths in every spelling and a named pipe are never
# opened (the trace never names the host; the pipe, served by harden.exe
# and never answered, sees no client, and Popup returns at its usual
# pace); a local picture is read; a picture of 20 Mpixels in a 2.5 MB file
# and a file over 16 MB cost no more than a few megabytes.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=x86
ql_attach_registered "$arch" harden
harden=$(ql_winpath "$(ql_tool "$arch" harden)")

dir=$QL_TMP/images
mkdir -p "$dir"
python3 - "$dir" <<'PY'
import struct, sys
def bmp(width, height, bits=1, pad=0):
    stride = (width * bits + 31) // 32 * 4
    palette = b"\0\0\0\0\xff\xff\xff\0" if bits == 1 else b""
    offset = 14 + 40 + len(palette)
    size = stride * height
    head = b"BM" + struct.pack("<IHHI", offset + size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, size, 2835, 2835, 2 if bits == 1 else 0, 0)
    return head + info + palette + b"\0" * (size + pad)
d = sys.argv[1]
open(d + "/dot.bmp", "wb").write(bmp(4, 4, 24))
open(d + "/huge.bmp", "wb").write(bmp(5000, 4000))
open(d + "/big.bmp", "wb").write(bmp(4, 4, 24, pad=17 * 1024 * 1024))
PY
win=$(ql_winpath "$dir")
cat >"$QL_TMP/images.txt" <<SOURCES
$win\\dot.bmp
\\\\qlnohost\\share\\a.bmp
file://qlnohost/share/a.bmp
file:////qlnohost/share/a.bmp
//qlnohost/share/a.bmp
\\\\?\\UNC\\qlnohost\\share\\a.bmp
\\\\.\\pipe\\quenlow-harden
$win\\huge.bmp
$win\\big.bmp
SOURCES
out=$QL_TMP/images.out
WINEDEBUG=trace+file ql_wine "$arch" "$harden" images "$(ql_winpath "$QL_TMP/images.txt")" \
    2>"$QL_TMP/file.trace" | tr -d '\r' >"$out"
trace=$QL_TMP/file.trace
ql_expect_eq "the pipe was served" "pipe-served=1" "$(grep '^pipe-served=' "$out")"
ql_expect_eq "every pop-up showed" 9 "$(grep -c '^shown=[1-9]' "$out")"

ql_check "the trace sees the local picture opened (so it would see the others)" \
    grep -aqE 'trace:file:CreateFileW .*dot\.bmp' "$trace"
ql_expect_eq "no file call ever named the network host" 0 "$(grep -ac qlnohost "$trace")"
ql_expect_eq "no open of the pipe" 0 "$(grep -aE 'trace:file:(CreateFileW|NtCreateFile|NtOpenFile) ' "$trace" |
    grep -ac quenlow-harden)"
ql_expect_eq "the pipe saw no client" "pipe-connected=0" "$(grep '^pipe-connected=' "$out")"
pipe_ms=$(grep '^shown=' "$out" | sed -n 7p | sed 's/.*ms=\([0-9]*\).*/\1/')
ql_check "Popup with the pipe's <img> returned at once ($pipe_ms ms)" test "$pipe_ms" -lt 10000

for n in 8 9; do
    line=$(grep '^shown=' "$out" | sed -n ${n}p)
    grow=$(ql_field "$line" private-growth)
    ql_check "picture $n of the table grows private bytes by $grow, under 16 MB" test "$grow" -lt 16777216
done
ql_finish
