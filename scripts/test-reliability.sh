#!/usr/bin/env bash
# Reliability figures: runs the fault sweeps, the load test, the two- and
# four-process tests (the latter with its full 20 rounds), the registry
# faults through consolux (all 960 runs), the lock cases, the lost map
# and the count-failure demo of the native build and keeps what they measured in
# build/native/reliability-figures.txt, the figures docs/reliability.md
# quotes. These are the native tests labelled "reliability" (or the whole
# of what such a test samples): scripts/test.sh leaves them out of its
# native stage and runs them here, once. They run side by side, as many at
# once as there are cores; their figures are kept in the order below.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${KRU_NATIVE_BUILD:-$PWD/build/native}
figures=$native/reliability-figures.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each run: a name, then its command.
names=()
declare -A commands
add() {
  names+=("$1")
  commands[$1]=$2
}
for test in reliability_fault_sweep_test reliability_registry_fault_test reliability_load_test; do
  add "$test" "cd '$native' && './$test' --gtest_brief=1"
done
add two_processes "sh tests/reliability/two_processes.sh '$native/consolux'"
add four_processes "sh tests/reliability/four_processes.sh '$native/consolux' 20"
add names_kept "sh tests/reliability/names_kept.sh '$native/consolux'"
add map_lost "sh tests/reliability/map_lost.sh '$native/consolux'"
add registry_faults "sh tests/reliability/registry_faults.sh '$native/consolux' 40"
add lock_cases "sh tests/reliability/lock_cases.sh '$native/consolux'"

slots=$(nproc)
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  (
    rc=0
    bash -c "${commands[$name]}" >"$work/$name.out" 2>&1 || rc=$?
    echo "$rc" >"$work/$name.rc"
  ) &
done
wait

: >"$figures"
failed=0
for name in "${names[@]}"; do
  if [ "$(cat "$work/$name.rc")" != 0 ]; then
    cat "$work/$name.out"
    echo "test-reliability: $name failed" >&2
    failed=1
    continue
  fi
  case $name in
    reliability_*) grep -E '^(host fault sweep|registry fault sweep|demo registry fault sweep|load):' "$work/$name.out" ;;
    *) cat "$work/$name.out" ;;
  esac | tee -a "$figures"
done
exit $failed
