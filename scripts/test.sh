#!/usr/bin/env bash
# The whole test run: installs what is missing, then builds and tests the
# native target with g++, the win32 target under Wine and both side by
# side, then runs scripts/test-*.sh: the clang++ build with the sanitizers
# (the second compiler), a Valgrind run of demo refreshes, the fuzzers
# (bounded), the reliability figures and a benchmark smoke run. Each test
# program runs once; where ccache is installed the native builds compile
# through it (CMakeLists.txt, KRU_CCACHE).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

stage() { printf '\n==== %s (%s)\n' "$1" "$(date +%T)"; }

# Builds started before the stage that needs them, niced, in the
# background: what a stage in front leaves of the cores (a test program
# that runs alone, the Wine tests one after another, the last fuzz target)
# compiles them, and a stage that needs one waits for it first and shows
# its output.
logs=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$logs"' EXIT
declare -A early
start_early() { # NAME COMMAND...
  local name=$1
  shift
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    "$@"
  ) >"$logs/$name.log" 2>&1 &
  early[$name]=$!
}
await_early() { # NAME
  local pid=${early[$1]:-}
  [ -n "$pid" ] || return 0
  unset "early[$1]"
  local rc=0
  wait "$pid" || rc=$?
  cat "$logs/$1.log"
  if [ "$rc" -ne 0 ]; then
    echo "test: the $1 build failed" >&2
    exit 1
  fi
}
win32_build() { cmake --preset win32 >/dev/null && cmake --build --preset win32 -j"$jobs"; }

stage "dependencies"
scripts/install-deps.sh

# Before anything is built: a source the format would change fails the run.
stage "format"
scripts/format.sh --check

stage "native: build"
cmake --preset native >/dev/null
cmake --build --preset native -j"$jobs"
stage "native: tests"
start_early win32 win32_build
# (those labelled "reliability" run in scripts/test-reliability.sh)
ctest --preset native -j"$jobs" -LE 'wine|reliability'

stage "win32: build"
await_early win32
stage "win32: package"
cpack --preset win32
stage "win32: tests under Wine"
start_early test-fuzz scripts/test-fuzz.sh --build-only
start_early test-sanitize scripts/test-sanitize.sh --build-only
# The Wine tests share one prefix and run one after another; the second
# job is for package_reproducible, which builds the module again meanwhile.
export WINEPREFIX="$root/build/win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
ctest --preset win32 -L wine -j2
wineserver -w 2>/dev/null || true
# Tests of the native build that need the win32 build beside it (the same
# machines on both targets); they run once both builds are there.
stage "both targets side by side"
ctest --preset native -L wine

for extra in scripts/test-*.sh; do
  [ -x "$extra" ] || continue
  stage "$(basename "$extra" .sh)"
  await_early "$(basename "$extra" .sh)"
  "$extra"
done

stage "done"
