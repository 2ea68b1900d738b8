#!/usr/bin/env bash
# Installs what building and testing need on Debian 12. Quick when all is there.
set -euo pipefail
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# fonts-wine brings Wine's own Tahoma, the font the pop-up is designed in.
pkgs=(cmake ninja-build g++ make googletest libgtest-dev libgmock-dev libbenchmark-dev
      mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
      wine wine64 libwine-dev wine64-tools fonts-wine mingw-w64-tools xvfb imagemagick x11-utils x11-xserver-utils xdotool python3 zip unzip clang libclang-rt-14-dev)
i386_pkgs=(wine32:i386)
for p in "${pkgs[@]}"; do have_pkg "$p" || need+=("$p"); done
for p in "${i386_pkgs[@]}"; do have_pkg "$p" || need+=("$p"); done
# parse5, the HTML parser's benchmark peer and second test oracle, pinned
# by bench/parse5/package-lock.json. Without it those are skipped, so a
# failing install (offline) only says so.
npm_peer() {
  local dir; dir="$(cd "$(dirname "$0")/.." && pwd)/bench/parse5"
  [ -f "$dir/node_modules/parse5/package.json" ] && return 0
  command -v npm >/dev/null || { echo "npm missing: the parse5 comparison is skipped"; return 0; }
  npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error ||
    echo "npm ci failed: the parse5 comparison is skipped"
}
if [ ${#need[@]} -eq 0 ]; then npm_peer; exit 0; fi
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
npm_peer
