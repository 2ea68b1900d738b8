#!/usr/bin/env bash
# Installs what building and testing need on Debian 12. Quick when all is there.
set -euo pipefail
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# fonts-wine brings Wine's own Tahoma, the font the pop-up is designed in.
# fuse3 and python3-fusepy: a file system whose reads stall, for the image tests.
pkgs=(cmake ninja-build g++ make googletest libgtest-dev libgmock-dev libbenchmark-dev
      mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
      wine wine64 libwine-dev wine64-tools fonts-wine mingw-w64-tools xvfb imagemagick x11-utils x11-xserver-utils xdotool python3 zip unzip clang libclang-rt-14-dev
      fuse3 python3-fusepy)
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
# Another apt or dpkg process (unattended upgrades, a package manager, a
# second make setup) may hold apt's locks: wait for it, saying so, rather
# than fail at once. dpkg's lock is waited for by apt itself; the lists'
# lock of apt-get update is not, so a refusal is tried again.
lock_wait=${QL_APT_LOCK_WAIT:-900}
retry_every=${QL_APT_RETRY_SECONDS:-5}
apt_get() {
  local err waited=0 rc
  err=$(mktemp)
  while :; do
    rc=0
    $SUDO apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$err" || rc=$?
    cat "$err" >&2
    [ "$rc" -eq 0 ] && break
    if ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|is another process using it' "$err" ||
       [ "$waited" -ge "$lock_wait" ]; then
      rm -f "$err"
      return "$rc"
    fi
    echo "setup: another apt or dpkg process holds the lock; waiting (${waited} s of ${lock_wait} s so far)" >&2
    sleep "$retry_every"
    waited=$((waited + retry_every))
  done
  rm -f "$err"
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${need[@]}"
npm_peer
