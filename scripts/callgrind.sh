#!/usr/bin/env bash
# Counts the instructions of one refresh with valgrind's callgrind and splits
# them by library: the module, the stand-in host, the stand-in drivers, the
# platform layer and the C/C++ runtime. Only the refresh itself is counted
# (collection is on inside kru::bench::BenchHost::Refresh), not loading or setting up.
#
#   scripts/callgrind.sh [--build DIR | --preset NAME] [--keep FILE] [--limit N] [-- DEMO_REFRESH_ARGS...]
#
# Without arguments after "--" it refreshes the demo machine (demo/); e.g.
# "-- --boards=50 --new" counts a refresh of 50 new four-channel boards and
# "-- --boards=50 --values=10000" one of 50 known boards over a configuration
# key of 10,000 values (any size up to 100,000).
# --build names the native build folder (default build/native, built when
# demo_refresh is missing); --preset names a configure preset whose folder
# is used and built the same way (e.g. --preset native-release); the build
# used is named on the first line. --keep keeps the callgrind output file.
# --limit fails (exit 1) when the refresh took more than N instructions.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=native
build="$root/build/$preset"
keep=""
limit=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); preset=""; shift 2 ;;
    --preset) preset=$2; build="$root/build/$2"; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "callgrind.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed (scripts/install-deps.sh)" >&2; exit 2; }
if [ ! -x "$build/demo_refresh" ]; then
  if [ -n "$preset" ]; then
    (cd "$root" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j"$(nproc)" --target demo_refresh)
  else
    echo "callgrind.sh: $build/demo_refresh is missing; build the target demo_refresh" >&2
    exit 2
  fi
fi

"$root/scripts/build-info.sh" "$build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/callgrind.out"
if ! valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='kru::bench::BenchHost::Refresh()' \
     "$build/demo_refresh" "$@" >"$work/stdout" 2>"$work/valgrind"; then
  cat "$work/stdout" "$work/valgrind" >&2
  echo "callgrind.sh: the refresh failed" >&2
  exit 1
fi
[ -z "$keep" ] || cp "$out" "$keep"

awk -f "$root/bench/callgrind_split.awk" "$out" | awk -F'\t' -v args="$*" -v limit="$limit" '
function commas(n,   text) {
  text = sprintf("%.0f", n)
  while (text ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]([,]|$)/, ",&", text)
  sub(/,$/, "", text)
  return text
}
function part(object,   base) {
  base = object; sub(/.*\//, "", base)
  if (base == "ktPIXOe.kre") return "module"
  if (base == "demo_refresh" || base ~ /^consolux/ || base ~ /kruhost/) return "host"
  if (base ~ /^lib(PIXO|pixocfm|KTINI32)\./) return "drivers"
  if (base ~ /^libkru(win|ole)\./) return "platform"
  return "runtime"
}
$1 == "self" { self[part($2)] += $3; total += $3 }
$1 == "call" { calls[++ncalls] = $0 }
END {
  # The runtime that a part calls directly, counted with that part. Calls
  # that hold the whole count are the ones above the counted function
  # (_start into __libc_start_main), not work of the refresh.
  for (i = 1; i <= ncalls; ++i) {
    split(calls[i], f, "\t")
    if (part(f[2]) != "runtime" && part(f[3]) == "runtime" && f[4] < total) runtime[part(f[2])] += f[4]
  }
  split("module host drivers platform runtime", order, " ")
  label["module"] = "module (ktPIXOe.kre)"
  label["host"] = "host (kruhost, demo_refresh)"
  label["drivers"] = "drivers (libPIXO, libpixocfm, libKTINI32)"
  label["platform"] = "platform (libkruwin, libkruole)"
  label["runtime"] = "C/C++ runtime (libc, libstdc++, ld.so)"
  printf "Instructions of one refresh%s\n\n", args == "" ? " of the demo machine" : " (demo_refresh " args ")"
  printf "| part | own instructions | share | with the runtime it calls | share |\n"
  printf "|---|---:|---:|---:|---:|\n"
  attributed = 0
  for (i = 1; i <= 4; ++i) {
    p = order[i]; with = self[p] + runtime[p]; attributed += with
    printf "| %s | %s | %.1f%% | %s | %.1f%% |\n", label[p], commas(self[p]), 100 * self[p] / total, commas(with), 100 * with / total
  }
  rest = total - attributed
  printf "| %s | %s | %.1f%% | %s | %.1f%% |\n", label["runtime"], commas(self["runtime"]), 100 * self["runtime"] / total, commas(rest), 100 * rest / total
  printf "| total | %s | 100%% | %s | 100%% |\n", commas(total), commas(total)
  if (limit != "" && total > limit + 0) {
    printf "callgrind.sh: %s instructions, over the limit of %s\n", commas(total), commas(limit) > "/dev/stderr"
    exit 1
  }
}'
