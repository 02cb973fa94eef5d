#!/usr/bin/env bash
# Sanitizer stage: the whole native suite built with clang++ (the second
# compiler, warnings as errors as with g++) with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset sanitize), LeakSanitizer on, stopping at
# the first undefined behaviour; beside those tests a Valgrind memcheck run
# of two demo refreshes through consolux (the g++ native build, which
# Valgrind can run) on a state folder of its own. --build-only builds and
# runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KRU_SANITIZE_BUILD:-$root/build/sanitize}
native=${KRU_NATIVE_BUILD:-$root/build/native}

cmake --preset sanitize -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
[ "${1:-}" = --build-only ] && exit 0

# Valgrind: the plain native build, which the main stages built. Its one
# process runs beside the sanitizer tests, on a state folder of its own.
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed" >&2
  exit 1
fi
[ -x "$native/consolux" ] || cmake --build "$native" -j"$(nproc)" --target consolux ktPIXOe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
state=$work/state
valgrind_refreshes() {
  "$native/consolux" reset --state "$state" >/dev/null
  for pass in 1 2; do
    valgrind --quiet --suppressions=tests/reliability/valgrind.supp --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
             --error-exitcode=1 "$native/consolux" refresh --state "$state" >"$work/valgrind-$pass.out"
    grep -q 'Refresh: S_OK' "$work/valgrind-$pass.out"
  done
}
valgrind_refreshes >"$work/valgrind.log" 2>&1 &
valgrind_job=$!
trap 'kill "$valgrind_job" 2>/dev/null || true; rm -rf "$work"' EXIT

ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$build" -j"$(nproc)" -LE wine --output-on-failure --timeout 300

if ! wait "$valgrind_job"; then
  cat "$work/valgrind.log"
  echo "valgrind: a demo refresh through consolux failed, or it found errors or leaks" >&2
  exit 1
fi
echo "valgrind: two demo refreshes through consolux, no errors and no leaks"
