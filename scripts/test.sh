#!/usr/bin/env bash
# The whole test run: installs what is missing, then builds and tests the
# native target (with g++ and with clang++), the win32 target under Wine,
# the sanitizer build, the fuzzers (bounded) and a Valgrind run of a demo
# refresh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

stage() { printf '\n==== %s (%s)\n' "$1" "$(date +%T)"; }

stage "dependencies"
scripts/install-deps.sh

# Before anything is built: a source the format would change fails the run.
stage "format"
scripts/format.sh --check

stage "native: build"
cmake --preset native >/dev/null
cmake --build --preset native -j"$jobs"
stage "native: tests"
ctest --preset native -j"$jobs" -LE wine

# The same sources with clang: warnings as errors there too.
stage "native-clang: build"
cmake --preset native-clang >/dev/null
cmake --build --preset native-clang -j"$jobs"
stage "native-clang: tests"
ctest --preset native-clang -j"$jobs" -LE wine

stage "win32: build"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$jobs"
stage "win32: package"
cpack --preset win32
stage "win32: tests under Wine"
export WINEPREFIX="$root/build/win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
ctest --preset win32 -L wine
wineserver -w 2>/dev/null || true
# Tests of the native build that need the win32 build beside it (the same
# machines on both targets); they run once both builds are there.
stage "both targets side by side"
ctest --preset native -L wine

for extra in scripts/test-*.sh; do
  [ -x "$extra" ] || continue
  stage "$(basename "$extra" .sh)"
  "$extra"
done

stage "done"
