#!/usr/bin/env bash
# Our parser beside parse5 on the same inputs, and the ratio per byte.
#   bash bench/parse5/run.sh PATH/TO/ql_html_peer_bench
# Skips with a message (exit 0) when node or the parse5 package is missing;
# make setup installs the package.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ours=${1:?usage: run.sh PATH/TO/ql_html_peer_bench}
if ! command -v node >/dev/null; then
  echo "parse5 comparison skipped: node is not installed"; exit 0
fi
if [ ! -f "$here/node_modules/parse5/package.json" ]; then
  echo "parse5 comparison skipped: run make setup (npm ci in bench/parse5)"; exit 0
fi
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
"$ours" --write "$tmp" | tee "$tmp/ours.txt"
node "$here/bench.mjs" "$tmp/body-10k.html" "$tmp/doc-1m.html" | tee "$tmp/parse5.txt"
# Columns: side name us "us/run" MB/s "MB/s"
awk 'FNR == NR { ours[$2] = $5; next }
     { printf "ratio   %-10s %10.1fx faster than parse5 per byte\n", $2, ours[$2] / $5 }' \
  "$tmp/ours.txt" "$tmp/parse5.txt"
