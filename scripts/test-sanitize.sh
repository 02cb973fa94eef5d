#!/usr/bin/env bash
# Sanitizer stage: the whole native suite built with clang++ (the second
# compiler, warnings as errors as with g++) with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset sanitize), LeakSanitizer on, stopping at
# the first undefined behaviour; then a Valgrind memcheck run of a demo
# refresh through consolux (the g++ native build, which Valgrind can run) on
# a state folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KRU_SANITIZE_BUILD:-$root/build/sanitize}
native=${KRU_NATIVE_BUILD:-$root/build/native}

cmake --preset sanitize -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$build" -j"$(nproc)" -LE wine --output-on-failure --timeout 300
unset ASAN_OPTIONS UBSAN_OPTIONS

# Valgrind: the plain native build, which the main stages built.
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed" >&2
  exit 1
fi
[ -x "$native/consolux" ] || cmake --build "$native" -j"$(nproc)" --target consolux ktPIXOe
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
"$native/consolux" reset --state "$state" >/dev/null
for pass in 1 2; do
  valgrind --quiet --suppressions=tests/reliability/valgrind.supp --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
           --error-exitcode=1 "$native/consolux" refresh --state "$state" >"$state/valgrind-$pass.out"
  grep -q 'Refresh: S_OK' "$state/valgrind-$pass.out"
done
echo "valgrind: two demo refreshes through consolux, no errors and no leaks"
