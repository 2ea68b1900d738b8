#!/usr/bin/env bash
# make dist twice from the same sources gives the same zip: the shipped
# binaries are linked again (a second later, so that a clock in the PE
# headers or the zip would show) and packed again, and every byte must
# match the first build. Runs on what make test built (OUT, BUILD).
set -uo pipefail
src=${QL_SOURCE_DIR:?}
out=${QL_OUT_DIR:?}
build=${QL_BUILD_DIR:-$out/build}
version=$(sed -n 's/^project(Quenlow VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
zip=$out/dist/quenlow-$version.zip
fail() { echo "FAIL $*"; exit 1; }
[ -f "$zip" ] || fail "$zip is missing: run make dist"

snapshot() {
    (cd "$out" && sha256sum "dist/quenlow-$version.zip" x86/Quenlow.dll x64/Quenlow.dll \
        x86/quenlow-popup.exe x64/quenlow-popup.exe x86/quenlow-hello.exe x64/quenlow-hello.exe)
}
# The first build as make test left it, packed again from the same outputs.
make -s -C "$src" dist OUT="$out" BUILD="$build" >/dev/null || fail "make dist"
first=$(snapshot)
sleep 1.1
for arch in x86 x64; do
    rm -f "$build-$arch/component/win32/Quenlow.dll" "$build-$arch/tools/quenlow-popup.exe" \
        "$build-$arch/examples/cpp/quenlow-hello.exe"
done
make -s -C "$src" dist OUT="$out" BUILD="$build" >/dev/null || fail "make dist, second time"
second=$(snapshot)
if [ "$first" != "$second" ]; then
    diff <(echo "$first") <(echo "$second")
    fail "the second build differs from the first"
fi
echo "ok   the same sources give the same zip ($(sha256sum "$zip" | cut -c1-16)...)"
