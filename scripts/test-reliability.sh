#!/usr/bin/env bash
# Reliability figures: runs the fault sweeps, the load test, the two- and
# four-process tests (the latter with its full 20 rounds), the registry
# faults through consolux (all 960 runs), the lock cases, the lost map and
# the count-failure demo of the native build (the main stages built it and ran
# them too) and keeps what they measured in build/native/reliability-figures.txt,
# the figures docs/reliability.md quotes.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${KRU_NATIVE_BUILD:-$PWD/build/native}
figures=$native/reliability-figures.txt
: >"$figures"
for test in reliability_fault_sweep_test reliability_registry_fault_test reliability_load_test; do
  out=$(cd "$native" && "./$test" --gtest_brief=1)
  printf '%s\n' "$out" | grep -E '^(host fault sweep|registry fault sweep|demo registry fault sweep|load):' | tee -a "$figures"
done
sh tests/reliability/two_processes.sh "$native/consolux" | tee -a "$figures"
sh tests/reliability/four_processes.sh "$native/consolux" 20 | tee -a "$figures"
sh tests/reliability/names_kept.sh "$native/consolux" | tee -a "$figures"
sh tests/reliability/map_lost.sh "$native/consolux" | tee -a "$figures"
sh tests/reliability/registry_faults.sh "$native/consolux" 40 | tee -a "$figures"
sh tests/reliability/lock_cases.sh "$native/consolux" | tee -a "$figures"
