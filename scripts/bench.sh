#!/usr/bin/env bash
# Runs the refresh benchmark, prints the tables of docs/performance.md and
# draws the plots of time per refresh against boards and against the values
# of the configuration key with gnuplot.
#
#   scripts/bench.sh [--build DIR | --preset NAME] [--out DIR] [--plot PNG] [BENCHMARK_ARGS...]
#
# --build: native build folder (default build/native, configured and built
# when the benchmark is missing); --preset: the folder of that configure
# preset, built the same way (e.g. --preset native-release); the build used
# is named first in the output and in DIR/build.txt; --out: folder for the
# JSON results, the plot data and the tables (default DIR/bench-results);
# --plot: the PNG (default docs/refresh-time.png). Further arguments go to the benchmark,
# e.g. --benchmark_repetitions=3 or --benchmark_filter=Known.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=native
build="$root/build/$preset"
out=""
plot="$root/docs/refresh-time.png"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); preset=""; shift 2 ;;
    --preset) preset=$2; build="$root/build/$2"; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --plot) plot=$2; shift 2 ;;
    *) break ;;
  esac
done
out=${out:-$build/bench-results}

if [ ! -x "$build/refresh_bench" ] || [ ! -x "$build/bench_report" ]; then
  if [ -n "$preset" ]; then
    (cd "$root" && cmake --preset "$preset" >/dev/null &&
     cmake --build --preset "$preset" -j"$(nproc)" --target refresh_bench bench_report)
  else
    echo "bench.sh: build the targets refresh_bench and bench_report in $build" >&2
    exit 2
  fi
fi

mkdir -p "$out"
"$root/scripts/build-info.sh" "$build" | tee "$out/build.txt"
"$build/refresh_bench" --benchmark_out="$out/refresh.json" --benchmark_out_format=json "$@"
"$build/bench_report" "$out/refresh.json" "$out/refresh.dat" "$out/values.dat" | tee "$out/tables.md"

if ! command -v gnuplot >/dev/null; then
  echo "bench.sh: gnuplot is not installed (scripts/install-deps.sh); no plot drawn" >&2
  exit 0
fi
mkdir -p "$(dirname "$plot")"
gnuplot <<GNUPLOT
set terminal pngcairo size 1400,620 font ",11"
set output "$plot"
set multiplot layout 1,2 title "Time of one refresh (four channels per board)"
set ylabel "ms per refresh"
set logscale y
set grid
set datafile missing "NaN"
set key below
set yrange [1:3000]
set title "against boards"
set xlabel "boards"
set xtics (1, 10, 20, 30, 40, 50)
plot "$out/refresh.dat" using 1:2 with linespoints lw 2 pt 7 title "known boards, key of 10 values", \
     "" using 1:3 with linespoints lw 2 pt 5 title "known boards, key of 1000 values", \
     "" using 1:4 with linespoints lw 2 pt 13 title "known boards, key of 10000 values", \
     "" using 1:5 with linespoints lw 2 pt 9 title "new boards, key of 10 values", \
     "" using 1:6 with linespoints lw 2 pt 11 title "new boards, key of 1000 values"
set title "against values of the configuration key"
set xlabel "values"
set logscale x
set xtics auto
plot "$out/values.dat" using 1:2 with linespoints lw 2 pt 7 title "1 known board", \
     "" using 1:3 with linespoints lw 2 pt 5 title "10 known boards", \
     "" using 1:4 with linespoints lw 2 pt 13 title "50 known boards"
unset multiplot
GNUPLOT
echo "plot: $plot"
