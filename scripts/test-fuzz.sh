#!/usr/bin/env bash
# Fuzzing stage: builds the libFuzzer targets (preset fuzz, clang) and runs
# each for a bounded time from its corpus in fuzz/corpus/<target>. The kept
# corpus is only read; what a run adds goes to a scratch copy. The targets
# run side by side, as many at once as there are cores; a crash fails the
# stage with the input saved under build/fuzz/artifacts/.
# KRU_FUZZ_SECONDS sets the time per target (default 20); --build-only
# builds the targets and runs none.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${KRU_FUZZ_SECONDS:-20}
build=${KRU_FUZZ_BUILD:-$root/build/fuzz}
targets=(registry_hive ini_text board_list interface_file ktini32)

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
[ "${1:-}" = --build-only ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
# The targets side by side, as many at once as there are cores, each for
# its full time.
slots=$(nproc)
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  mkdir -p "$work/$target"
  (
    rc=0
    "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$work/$target" "fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1 ||
      rc=$?
    echo "$rc" >"$work/$target.rc"
  ) &
done
wait

figures=$build/fuzz-figures.txt
: >"$figures"
failed=0
for target in "${targets[@]}"; do
  log=$build/fuzz-$target.log
  if [ "$(cat "$work/$target.rc")" != 0 ]; then
    tail -n 40 "$log"
    echo "fuzz_$target failed; the input is in $build/artifacts/" >&2
    failed=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  printf '%s executions=%s coverage=%s seconds=%s\n' "$target" "${runs:-?}" "${cov:-?}" "$seconds" | tee -a "$figures"
done
exit $failed
