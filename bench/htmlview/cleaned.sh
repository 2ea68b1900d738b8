#!/usr/bin/env bash
# What a pop-up's view must parse, beside what the host wrote. The cleaning
# writes four blank mouse handlers on every element, so a body of dense
# markup reaches the view several times its own size. For each body shape
# and size this times a body-fragment parse of the body and of its cleaned
# text, ours and lexbor's, per byte of the body as the host wrote it, and
# takes each one's peak memory for the cleaned text.
#   bash bench/htmlview/cleaned.sh NATIVE_BUILD_DIR [SIZES]
# SIZES: default "100k 1m". For a scale, it prints the whole pipeline's
# time per body byte for the 10 KB article (clean, parse, style, layout,
# paint) and twice that, the most any shape's pipeline may take. A peer
# that is absent is skipped; one that runs past 30 s on an input, or
# fails on it, is reported as such.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: cleaned.sh NATIVE_BUILD_DIR [SIZES]}" && pwd)
sizes=${2:-100k 1m}
ours="$build/bench/htmlview/ql_html_peer_bench"
pipeline="$build/bench/htmlview/ql_pipeline_bench"
for exe in "$ours" "$pipeline"; do [ -x "$exe" ] || { echo "error: $exe is not built" >&2; exit 1; }; done
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

shapes="article words p-x nested-ul"
args=(); for s in $shapes; do args+=(--shape "$s"); done
"$pipeline" --write "$tmp" --sizes "${sizes// /,}" "${args[@]}"

sides=(ours); declare -A cmd=([ours]="$ours")
if lexbor=$(bash "$here/../lexbor/build.sh" "$build/bench/lexbor-peer"); then sides+=(lexbor); cmd[lexbor]="$lexbor"; fi

article=$("$pipeline" --shape article --sizes 10k | awk '$3 == "total" { print $5 }')
printf 'Whole pipeline, 10 KB article: %s ns per body byte; twice that: %.1f\n\n' \
  "$article" "$(awk -v a="$article" 'BEGIN { print 2 * a }')"

# Peak memory less the input file, which each program holds while it
# parses, and less the program's own, its peak on a one-element body; the
# bound is 20 times the body plus 1 MiB.
printf '<p>x' >"$tmp/tiny.html"
declare -A base=()
for side in "${sides[@]}"; do
  QL_BENCH_ONCE=1 /usr/bin/time -f %M -o "$tmp/peak" ${cmd[$side]} fragment "$tmp/tiny.html" >/dev/null
  base[$side]=$(tail -1 "$tmp/peak")
done
printf '%-10s %5s %8s | %-23s | %-23s | %s\n' "" "" "cleaned" "ns per body byte, body" "the cleaned text" \
  "peak MiB, cleaned text (x the bound)"
printf '%-10s %5s %8s | %11s %11s | %11s %11s | %-18s %-18s\n' shape size "/ body" ours lexbor ours lexbor ours lexbor
for shape in $shapes; do
  for size in $sizes; do
    body="$tmp/$shape-$size.html" cleaned="$tmp/$shape-$size.cleaned.html"
    b=$(stat -c %s "$body") c=$(stat -c %s "$cleaned")
    declare -A t=([lexbor,body]=- [lexbor,cleaned]=-) p=([lexbor]=-)
    for side in "${sides[@]}"; do
      for f in body cleaned; do
        file=$body; [ $f = cleaned ] && file=$cleaned
        rc=0; line=$(timeout 30 ${cmd[$side]} fragment "$file") || rc=$?
        if [ $rc = 124 ]; then t[$side,$f]=over-30s
        elif [ $rc != 0 ]; then t[$side,$f]=failed
        else t[$side,$f]=$(awk -v l="$line" -v b="$b" 'BEGIN { split(l, w, " "); printf "%.1f", w[5] * 1000 / b }')
        fi
      done
      case ${t[$side,cleaned]} in over-30s|failed) p[$side]=-; continue ;; esac
      QL_BENCH_ONCE=1 /usr/bin/time -f %M -o "$tmp/peak" ${cmd[$side]} fragment "$cleaned" >/dev/null
      p[$side]=$(awk -v k="$(tail -1 "$tmp/peak")" -v o="${base[$side]}" -v c="$c" -v b="$b" \
        'BEGIN { m = ((k - o) * 1024 - c) / 1048576; printf "%.1f (%.1fx)", m, m / (20 * b / 1048576 + 1) }')
    done
    printf '%-10s %5s %7.1fx | %11s %11s | %11s %11s | %-18s %-18s\n' "$shape" "$size" \
      "$(awk -v c="$c" -v b="$b" 'BEGIN { print c / b }')" "${t[ours,body]}" "${t[lexbor,body]}" \
      "${t[ours,cleaned]}" "${t[lexbor,cleaned]}" "${p[ours]}" "${p[lexbor]}"
  done
done
