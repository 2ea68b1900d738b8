#!/usr/bin/env bash
# make clean leaves nothing of what the targets write: a scratch OUT holds
# one of each output (build folders, DLL folders, the package, the Wine
# prefixes of the tests, the demo, the benchmarks and the screenshots, the
# demo's pictures), and after make clean only a file of the user's stays.
set -uo pipefail
src=${QL_SOURCE_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=$tmp/out
for d in build-native build-x86 build-x64 build-fuzz x86/testing x64 dist wine-test/prefix wine-demo wine-bench \
    wine-shots demo-stack; do
    mkdir -p "$out/$d"
    touch "$out/$d/file"
done
touch "$out/demo.png" "$out/demo-stack.gif" "$out/notes-of-mine.txt"
make -s -C "$src" clean OUT="$out" BUILD="$out/build" || { echo "FAIL make clean"; exit 1; }
left=$(cd "$out" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
if [ "$left" != "notes-of-mine.txt " ]; then
    echo "FAIL make clean left: $left"
    exit 1
fi
echo "ok   make clean removes every output and nothing else"
