#!/usr/bin/env bash
# Our HTML parser beside lexbor and parse5 on the same UTF-8 inputs: per
# input, the time per MB of each, the ratios and each one's peak memory,
# under two states of glibc's allocator:
#   default  glibc's own thresholds, which move as a process frees memory;
#   fixed    MALLOC_MMAP_THRESHOLD_=1073741824 MALLOC_TRIM_THRESHOLD_=4294967295,
#            the same for every side: no side's heap is trimmed and faulted
#            back in between parses.
#   bash bench/htmlview/peers.sh NATIVE_BUILD_DIR [REAL_PAGE.html...]
# Inputs: generated documents of 10 KB to 10 MB (mostly ASCII), generated
# articles of 100 KB, 1 MB and 10 MB with about 30 % non-ASCII text, a
# 10 KB body fragment in a body, and real pages: those named, or else the
# large HTML pages that Debian's documentation packages installed here.
# Every side reads its file the same way (one malloc, one fread) and times
# the same loop; each measurement runs QL_BENCH_ROUNDS times (default 3),
# the sides alternated and their order turned round every round, and each
# side's fastest run counts. The peak resident size is that of one more
# process that parses the input once. parse5 (node, its own heap) runs one
# round under the default state only. A peer that is absent is skipped
# with a message. QL_BENCH_SECONDS sets the timing budget per measurement
# (default 0.5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: peers.sh NATIVE_BUILD_DIR [PAGE.html...]}" && pwd)
shift
ours="$build/bench/htmlview/ql_html_peer_bench"
[ -x "$ours" ] || { echo "error: $ours is not built" >&2; exit 1; }
export QL_BENCH_SECONDS=${QL_BENCH_SECONDS:-0.5}
rounds=${QL_BENCH_ROUNDS:-3}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
"$ours" --write "$tmp"

pages=("$@")
if [ ${#pages[@]} -eq 0 ]; then
  for p in /usr/share/doc/nodejs/api/all.html /usr/share/doc/nodejs/api/fs.html \
           /usr/share/doc/nodejs/api/crypto.html /usr/share/doc/nettle-dev/nettle.html \
           /usr/share/doc/valgrind/html/dist.news.html; do
    [ -f "$p" ] && pages+=("$p")
  done
  [ ${#pages[@]} -gt 0 ] || echo "real pages skipped: none of the documentation pages is installed" >&2
fi
# Real pages by a name of their own (package-file), so that names stay apart.
for p in "${pages[@]}"; do
  pkg=$(basename "$(dirname "$p")"); [ "$pkg" = api ] || [ "$pkg" = html ] && pkg=$(basename "$(dirname "$(dirname "$p")")")
  cp "$p" "$tmp/page-$pkg-$(basename "$p")"
  echo "page-$pkg-$(basename "$p" .html) = $p" >&2
done

sides=(ours)
declare -A cmd=([ours]="$ours")
if lexbor=$(bash "$here/../lexbor/build.sh" "$build/bench/lexbor-peer"); then
  sides+=(lexbor); cmd[lexbor]="$lexbor"
fi
have_parse5=0
if bash "$here/../parse5/run.sh" parse "$tmp/body-10k.html" >/dev/null; then have_parse5=1; fi

inputs="doc-10k doc-100k doc-1m doc-10m article-100k article-1m article-10m"
for f in "$tmp"/page-*.html; do [ -f "$f" ] && inputs="$inputs $(basename "$f" .html)"; done
inputs="$inputs body-10k"

run_in() {  # STATE SIDE MODE FILE [extra env]
  local state=$1; shift
  if [ "$state" = fixed ]; then
    env MALLOC_MMAP_THRESHOLD_=1073741824 MALLOC_TRIM_THRESHOLD_=4294967295 "$@"
  else
    env -u MALLOC_MMAP_THRESHOLD_ -u MALLOC_TRIM_THRESHOLD_ "$@"
  fi
}

# One line per run: STATE SIDE MODE NAME BYTES US PEAK_KB
for input in $inputs; do
  modes="parse roundtrip"; [ $input = body-10k ] && modes="fragment fragment-roundtrip"
  file="$tmp/$input.html"
  for mode in $modes; do
    for state in default fixed; do
      for ((r = 0; r < rounds; r++)); do
        order=("${sides[@]}"); [ $((r % 2)) -eq 1 ] && order=($(printf '%s\n' "${sides[@]}" | tac))
        for side in "${order[@]}"; do
          echo "$state $(run_in $state ${cmd[$side]} $mode "$file") -"
        done
      done
      for side in "${sides[@]}"; do
        QL_BENCH_ONCE=1 run_in $state /usr/bin/time -f '%M' -o "$tmp/peak" ${cmd[$side]} $mode "$file" >/dev/null
        echo "$state peak $side $mode $input $(tail -1 "$tmp/peak")"
      done
    done
    if [ $have_parse5 = 1 ]; then
      echo "default $(bash "$here/../parse5/run.sh" $mode "$file") -"
      QL_BENCH_ONCE=1 /usr/bin/time -f '%M' -o "$tmp/peak" bash "$here/../parse5/run.sh" $mode "$file" >/dev/null
      echo "default peak parse5 $mode $input $(tail -1 "$tmp/peak")"
    fi
  done
done > "$tmp/all.txt"
[ "${QL_BENCH_KEEP:-}" ] && cp "$tmp/all.txt" "$QL_BENCH_KEEP"

allsides="${sides[*]}"; [ $have_parse5 = 1 ] && allsides="$allsides parse5"
awk -v sides="$allsides" -v inputs="$inputs" '
  $2 == "peak" { sub(/\.html$/, "", $5); peak[$1, $3, $5, $4] = $6; next }
  { sub(/\.html$/, "", $4); k = $1 SUBSEP $2 SUBSEP $4 SUBSEP $3
    if (!(k in us) || $6 < us[k]) us[k] = $6; bytes[$4] = $5 }
  function msmb(st, side, name, mode) { return us[st, side, name, mode] / 1000 / (bytes[name] / 1e6) }
  END {
    ns = split(sides, side, " "); n = split(inputs, input, " ")
    for (st = 1; st <= 2; st++) for (t = 1; t <= 2; t++) {
      state = st == 1 ? "default" : "fixed"
      title = t == 1 ? "Parse" : "Parse + serialise"
      printf "\n%s, allocator %s: ms per MB of UTF-8 input (ratio: theirs / ours; above 1, ours is faster)\n", title, state
      printf "%-28s %9s %8s", "input", "bytes", "ours"
      for (s = 2; s <= ns; s++) printf " %8s %6s", side[s], "ratio"
      printf "   peak MiB:"; for (s = 1; s <= ns; s++) printf " %7s", side[s]; printf "\n"
      for (i = 1; i <= n; i++) {
        name = input[i]; mode = name ~ /^body/ ? (t == 1 ? "fragment" : "fragment-roundtrip") : (t == 1 ? "parse" : "roundtrip")
        if (!((state, "ours", name, mode) in us)) continue
        printf "%-28s %9d %8.2f", name, bytes[name], msmb(state, "ours", name, mode)
        for (s = 2; s <= ns; s++) {
          st2 = side[s] == "parse5" ? "default" : state
          if ((st2, side[s], name, mode) in us)
            printf " %8.2f %5.2fx", msmb(st2, side[s], name, mode), us[st2, side[s], name, mode] / us[state, "ours", name, mode]
          else printf " %8s %6s", "-", "-"
        }
        printf "           "
        for (s = 1; s <= ns; s++) { st2 = side[s] == "parse5" ? "default" : state; printf " %7.1f", peak[st2, side[s], name, mode] / 1024 }
        printf "\n"
      }
      # The time per byte at 10 MB over that at 100 KB, on both kinds of
      # generated input (1 is linear).
      mode = t == 1 ? "parse" : "roundtrip"
      printf "%-28s", "10M/100K per byte"
      for (s = 1; s <= ns; s++) {
        st2 = side[s] == "parse5" ? "default" : state
        printf "  %s doc %.2f article %.2f", side[s], msmb(st2, side[s], "doc-10m", mode) / msmb(st2, side[s], "doc-100k", mode),
               msmb(st2, side[s], "article-10m", mode) / msmb(st2, side[s], "article-100k", mode)
      }
      printf "\n"
    }
  }' "$tmp/all.txt"
