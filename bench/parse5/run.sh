#!/usr/bin/env bash
# parse5's side of the HTML parser comparison (bench/htmlview/peers.sh):
#   bash bench/parse5/run.sh MODE FILE...
# Exits 3 with a message when node or the parse5 package is missing; make
# setup installs the package.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null; then
  echo "parse5 comparison skipped: node is not installed" >&2; exit 3
fi
if [ ! -f "$here/node_modules/parse5/package.json" ]; then
  echo "parse5 comparison skipped: run make setup (npm ci in bench/parse5)" >&2; exit 3
fi
exec node "$here/bench.mjs" "$@"
