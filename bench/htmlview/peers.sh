#!/usr/bin/env bash
# Our HTML parser beside lexbor and parse5 on the same UTF-8 inputs: per
# input, the time per MB of each, the ratios and each one's peak memory.
#   bash bench/htmlview/peers.sh NATIVE_BUILD_DIR
# Inputs: documents of 10 KB, 100 KB, 1 MB and 10 MB (parse, parse +
# serialise) and a 10 KB body fragment in a body (the same two). Each
# measurement is a process of its own, and the peak resident size is that
# of one more process that parses the input once. A peer that is absent is skipped with a message.
# QL_BENCH_SECONDS sets the timing budget per measurement (default 1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: peers.sh NATIVE_BUILD_DIR}" && pwd)
ours="$build/bench/htmlview/ql_html_peer_bench"
[ -x "$ours" ] || { echo "error: $ours is not built" >&2; exit 1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
"$ours" --write "$tmp"

sides=(ours)
declare -A cmd=([ours]="$ours")
if lexbor=$(bash "$here/../lexbor/build.sh" "$build/bench/lexbor-peer"); then
  sides+=(lexbor); cmd[lexbor]="$lexbor"
fi
if bash "$here/../parse5/run.sh" parse "$tmp/body-10k.html" >/dev/null; then
  sides+=(parse5); cmd[parse5]="bash $here/../parse5/run.sh"
fi

# One line per measurement: SIDE MODE NAME BYTES US PEAK_KB
for input in doc-10k doc-100k doc-1m doc-10m body-10k; do
  modes="parse roundtrip"; [ $input = body-10k ] && modes="fragment fragment-roundtrip"
  for mode in $modes; do
    for side in "${sides[@]}"; do
      line=$(${cmd[$side]} $mode "$tmp/$input.html")
      QL_BENCH_ONCE=1 /usr/bin/time -f '%M' -o "$tmp/peak" ${cmd[$side]} $mode "$tmp/$input.html" >/dev/null
      echo "$line $(tail -1 "$tmp/peak")"
    done
  done
done | tee "$tmp/all.txt" | sed 's/^/  /'

awk -v sides="${sides[*]}" '
  { sub(/\.html$/, "", $3); us[$1, $3, $2] = $5; peak[$1, $3, $2] = $6; bytes[$3] = $4 }
  function msmb(side, name, mode) { return us[side, name, mode] / 1000 / (bytes[name] / 1e6) }
  BEGIN { n = split("doc-10k doc-100k doc-1m doc-10m body-10k", inputs, " ") }
  END {
    ns = split(sides, side, " ")
    for (t = 1; t <= 2; t++) {
      title = t == 1 ? "Parse" : "Parse + serialise"
      printf "\n%s, ms per MB of UTF-8 input (ratio: theirs / ours; above 1, ours is faster)\n", title
      printf "%-10s %9s %8s", "input", "bytes", "ours"
      for (s = 2; s <= ns; s++) printf " %8s %6s", side[s], "ratio"
      printf "   peak MiB:"; for (s = 1; s <= ns; s++) printf " %7s", side[s]; printf "\n"
      for (i = 1; i <= n; i++) {
        name = inputs[i]; mode = name ~ /^body/ ? (t == 1 ? "fragment" : "fragment-roundtrip") : (t == 1 ? "parse" : "roundtrip")
        if (!((side[1], name, mode) in us)) continue
        printf "%-10s %9d %8.2f", name, bytes[name], msmb("ours", name, mode)
        for (s = 2; s <= ns; s++) printf " %8.2f %5.2fx", msmb(side[s], name, mode), us[side[s], name, mode] / us["ours", name, mode]
        printf "           "; for (s = 1; s <= ns; s++) printf " %7.1f", peak[side[s], name, mode] / 1024; printf "\n"
      }
      # Growth of the time with the size: the least-squares slope of log
      # time over log bytes (1 is linear), and the time per byte at 10 MB
      # over the time per byte at 100 KB.
      printf "%-10s", "exponent"
      for (s = 1; s <= ns; s++) {
        mode = t == 1 ? "parse" : "roundtrip"; sx = sy = sxx = sxy = 0; k = 0
        for (i = 1; i <= 4; i++) { x = log(bytes[inputs[i]]); y = log(us[side[s], inputs[i], mode]); sx += x; sy += y; sxx += x * x; sxy += x * y; k++ }
        lin = msmb(side[s], "doc-10m", mode) / msmb(side[s], "doc-100k", mode)
        printf "  %s %.3f (10M/100K per byte %.2f)", side[s], (k * sxy - sx * sy) / (k * sxx - sx * sx), lin
      }
      printf "\n"
    }
  }' "$tmp/all.txt"
