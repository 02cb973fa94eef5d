#!/usr/bin/env bash
# The first command on a fresh Debian machine: installs what is missing,
# builds consolux and the module, then seeds the demo machine (demo/), runs
# two refreshes with their reports and shows what they entered in the
# database.
#
#   scripts/demo.sh          the native build (build/native)
#   scripts/demo.sh --wine   the win32 build under Wine (build/win32)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

target=native
case "${1:-}" in
  "") ;;
  --wine) target=win32 ;;
  *) echo "usage: scripts/demo.sh [--wine]" >&2; exit 2 ;;
esac

step() { printf '\n==== %s\n' "$1"; }

if [ "$target" = native ]; then
  scripts/install-deps.sh native
else
  scripts/install-deps.sh
fi

step "build ($target): consolux, the module and its libraries"
cmake --preset "$target" >/dev/null
# consolux depends on the module, which brings its drivers and platform
# libraries; nothing else is built.
cmake --build --preset "$target" -j"$(nproc)" --target consolux >/dev/null

if [ "$target" = native ]; then
  consolux() { build/native/consolux "$@"; }
else
  export WINEPREFIX="$root/build/win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  step "Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  # Wine's console ends lines with CR LF.
  consolux() {
    wine build/win32/consolux.exe "$@" | tr -d '\r'
    return "${PIPESTATUS[0]}"
  }
fi

step "consolux reset: the state folder build/$target/state, seeded from demo/"
consolux reset
step "consolux refresh: what the refresh did, board by board, and what it changed"
rc=0
consolux refresh || rc=$?
step "consolux refresh again: the names settle"
consolux refresh || rc=$?
step "consolux show: the database after the refresh"
consolux show
[ "$target" = native ] || wineserver -w
exit "$rc"
