#!/usr/bin/env bash
# A short run of the refresh benchmark (one board, small key, both cases) and
# of the report that reads its results, so that the benchmark keeps working
# without the test run paying for a full measurement. Fails when a benchmark
# reports an error (wrong result code, objects missing, references kept).
#
#   scripts/test-bench-smoke.sh [BUILD_DIR]   (default build/native)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
for program in refresh_bench bench_report demo_refresh; do
  if [ ! -x "$build/$program" ]; then
    echo "test-bench-smoke: $build/$program is missing (built by the native preset)" >&2
    exit 1
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/refresh_bench" --benchmark_filter='boards:(1|10)/values:10/' --benchmark_min_time=0.01 \
  --benchmark_out="$work/smoke.json" --benchmark_out_format=json >"$work/stdout" 2>&1 ||
  { cat "$work/stdout" >&2; exit 1; }
"$build/bench_report" "$work/smoke.json" "$work/smoke.dat" >"$work/tables.md" ||
  { cat "$work/stdout" >&2; exit 1; }
rows=$(grep -c '^| [0-9]' "$work/tables.md" || true)
if [ "$rows" -ne 4 ]; then
  echo "test-bench-smoke: expected 4 result rows, got $rows" >&2
  cat "$work/tables.md" >&2
  exit 1
fi
"$build/demo_refresh" >/dev/null
echo "test-bench-smoke: ok"
