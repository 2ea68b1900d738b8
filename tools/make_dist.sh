#!/usr/bin/env bash
# Packs out/dist/quenlow-VERSION.zip from what `make dll` put in OUT/x86
# and OUT/x64: one folder that works as it stands.
#
#   quenlow-VERSION/
#     x86/, x64/       Quenlow.dll, Pelmark.css, quenlow-popup.exe, the
#                      registration-free manifests and the C++ example
#     examples/        VBScript, JScript, PowerShell, C#, VBA, C++ sources
#     include/         Quenlow.idl and the C/C++ header and identifiers
#     docs/            the pictures the README shows
#     README.md, LICENSE, SHA256SUMS
#
#   bash tools/make_dist.sh OUT [BUILD]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:?usage: make_dist.sh OUT [BUILD]}")
build=$(realpath -m "${2:-$out/build}")
version=$(sed -n 's/^project(Quenlow VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "error: no project version in CMakeLists.txt" >&2; exit 1; }
name=quenlow-$version
dist=$out/dist
stage=$dist/$name

for arch in x86 x64; do
    for f in Quenlow.dll Pelmark.css quenlow-popup.exe Quenlow.X.manifest quenlow-hello.exe \
        quenlow-hello.exe.manifest; do
        [ -f "$out/$arch/$f" ] || { echo "error: $out/$arch/$f is missing: run make dll" >&2; exit 1; }
    done
done
for f in README.md LICENSE; do
    [ -f "$src/$f" ] || { echo "error: $src/$f is missing" >&2; exit 1; }
done

# The time stamp strip writes into the PE headers and the zip's entry
# times: SOURCE_DATE_EPOCH when set, else the last commit's.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 1700000000)}
export SOURCE_DATE_EPOCH=$stamp

rm -rf "$stage" "$dist/$name.zip" "$dist/$name.zip.sha256"
mkdir -p "$stage/include"
declare -A strip=([x86]=i686-w64-mingw32-strip [x64]=x86_64-w64-mingw32-strip)
for arch in x86 x64; do
    mkdir -p "$stage/$arch"
    cp "$out/$arch"/{Quenlow.dll,Pelmark.css,quenlow-popup.exe,Quenlow.X.manifest,quenlow-hello.exe,quenlow-hello.exe.manifest} \
        "$stage/$arch/"
    # The build keeps its debug information; the package does not need it.
    "${strip[$arch]}" --strip-unneeded "$stage/$arch/Quenlow.dll" "$stage/$arch/quenlow-popup.exe" \
        "$stage/$arch/quenlow-hello.exe"
done
cp -r "$src/examples" "$stage/examples"
rm -f "$stage/examples/cpp/CMakeLists.txt"
cp "$src/component/win32/Quenlow.idl" "$stage/include/"
gen=$build-x64/component/win32/generated
if [ -f "$gen/Quenlow_h.h" ] && [ -f "$gen/Quenlow_i.c" ]; then
    cp "$gen/Quenlow_h.h" "$gen/Quenlow_i.c" "$stage/include/"
fi
# The packed README is the repository's without the parts between
# "<!-- developers -->" and "<!-- /developers -->" (building, testing,
# the source layout): someone with the zip has none of that, and it opens
# with what they can run.
sed '/^<!-- developers -->$/,/^<!-- \/developers -->$/d' "$src/README.md" >"$stage/README.md"
grep -q '<!-- /\?developers -->' "$stage/README.md" &&
    { echo "error: README.md has an unpaired developers marker" >&2; exit 1; }
cp "$src/LICENSE" "$stage/"
# The files the packed README links to (its pictures).
links=$(grep -oE '\]\([^)#[:space:]]+\)' "$stage/README.md" | sed 's/^](//; s/)$//' | grep -vE '^[a-z]+:' | LC_ALL=C sort -u)
for link in $links; do
    [ -f "$src/$link" ] || { echo "error: README.md links $link, which is missing" >&2; exit 1; }
    mkdir -p "$stage/$(dirname "$link")"
    cp "$src/$link" "$stage/$link"
done
# Windows users open these in Notepad and friends.
find "$stage" -type f \( -name '*.md' -o -name LICENSE -o -name '*.vbs' -o -name '*.js' -o -name '*.ps1' \
    -o -name '*.cs' -o -name '*.bas' -o -name '*.cpp' -o -name '*.manifest' -o -name '*.idl' -o -name '*.css' \
    -o -name '*.h' -o -name '*.c' \) -exec sed -i 's/\r*$/\r/' {} +

(cd "$stage" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)

# Fixed times, modes and order, so that the same inputs give the same zip.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
find "$stage" -exec touch -h -d "@$stamp" {} +
(cd "$dist" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$name.zip")
(cd "$dist" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "built $dist/$name.zip ($(du -h "$dist/$name.zip" | cut -f1))"
