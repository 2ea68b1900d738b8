#!/usr/bin/env bash
# Builds lexbor (the benchmark peer in bench/peers/lexbor) and its
# driver lexbor_bench.c into OUTDIR, and prints the driver's path. Exits 3
# with a message when the peer is absent. Nothing else links lexbor.
#   bash bench/lexbor/build.sh OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${1:?usage: build.sh OUTDIR}
peer="$repo/bench/peers/lexbor"
if [ ! -f "$peer/build.sh" ]; then
  echo "lexbor comparison skipped: bench/peers/lexbor is absent" >&2; exit 3
fi
mkdir -p "$out"
bash "$peer/build.sh" "$out" >"$out/build.log" 2>&1 || { cat "$out/build.log" >&2; exit 1; }
if [ ! -x "$out/lexbor_bench" ] || [ "$here/lexbor_bench.c" -nt "$out/lexbor_bench" ] ||
   [ "$out/liblexbor-html.a" -nt "$out/lexbor_bench" ]; then
  ${CC:-cc} -O2 -DLEXBOR_STATIC -I"$peer/source" "$here/lexbor_bench.c" "$out/liblexbor-html.a" \
    -o "$out/lexbor_bench"
fi
echo "$out/lexbor_bench"
