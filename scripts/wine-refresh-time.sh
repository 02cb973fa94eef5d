#!/usr/bin/env bash
# Times a refresh of known boards under Wine against the same refresh
# natively, in one run: a machine of N four-channel boards (default 50),
# each known to the registry map and with its interface file naming a
# camera on every channel, is reset into a state folder of each target, and
# `consolux refresh` (the text report to a file) runs on it natively and
# under Wine by turns, ROUNDS times each (default 5), a fresh reset before
# every refresh. Prints each time, the two medians and their ratio; with
# --limit X it fails (exit 1) when the Wine median is over X times the
# native one. The wineserver of the prefix is kept up for the whole run, so
# its start is not timed.
#
#   scripts/wine-refresh-time.sh [--native DIR] [--win32 DIR] [--prefix DIR] [--boards N] [--rounds N] [--limit X]
#   scripts/wine-refresh-time.sh --machine DIR [--boards N]
#
# --machine only writes the machine into DIR (a new folder), for
# `consolux reset --from DIR`, and times nothing.
# --native and --win32 name the build folders (default build/native and
# build/win32, which must hold consolux and consolux.exe with the module).
# The prefix (--prefix) is by default DIR/refresh_time/wineprefix of the
# native build, made with wineboot when missing. Exits 77 when there is no
# win32 build or no Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native="$root/build/native"
win32="$root/build/win32"
boards=50
rounds=5
limit=""
make_only=""
prefix=""
while [ $# -gt 0 ]; do
  case "$1" in
    --native) native=$(cd "$2" && pwd); shift 2 ;;
    --win32) win32=$(cd "$2" && pwd); shift 2 ;;
    --boards) boards=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --machine) make_only=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    *) echo "wine-refresh-time.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
# make_machine DIR: board k has serial 0x00A10000 + k and the name img<k>.
make_machine() {
  local machine=$1 k serial setting channel
  mkdir -p "$machine/data"
  printf '[camera]\nmodel = AS-640\nwidth = 640\nheight = 480\n' >"$machine/data/area-scan.icd"
  {
    printf 'REGEDIT4\n\n'
    printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT]\n"CurrentVersion"="2.1"\n\n'
    printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT\\2.1\\Configuration]\n'
    for setting in DiagDlg MaxBufDlg HistDlg HistoLogMode; do printf '"%s"=dword:00000001\n' "$setting"; done
    for k in $(seq 0 $((boards - 1))); do printf '"sn %x"="img%d"\n' $((0xA10000 + k)) "$k"; done
    printf '\n[HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface]\n"RunResourceExperts"=dword:00000000\n'
  } >"$machine/registry.reg"
  for k in $(seq 0 $((boards - 1))); do
    serial=$(printf '0x%08X' $((0xA10000 + k)))
    printf '[board%d]\nserial = %s\npciid = 0xA0001E6D\nrevision = 1\n' "$k" "$serial" >>"$machine/boards.ini"
    {
      printf '[interface]\ntype = 0x1\nserial = %s\nserial_copy = %s\n' "$serial" "$serial"
      for channel in 0 1 2 3; do printf '[channel%d]\ncamera = area-scan.icd\n' "$channel"; done
    } >"$machine/data/img$k.iid"
  done
}

if [ -n "$make_only" ]; then
  make_machine "$make_only"
  exit 0
fi
[ -x "$native/consolux" ] || { echo "wine-refresh-time.sh: no $native/consolux (cmake --build --preset native)" >&2; exit 2; }
if [ ! -f "$win32/consolux.exe" ] || [ ! -f "$win32/ktPIXOe.kre" ]; then
  echo "wine-refresh-time.sh: SKIPPED: no consolux.exe and ktPIXOe.kre in $win32 (cmake --build --preset win32)"
  exit 77
fi
command -v wine >/dev/null || { echo "wine-refresh-time.sh: SKIPPED: wine is not installed"; exit 77; }

work=$(mktemp -d)
export WINEPREFIX="${prefix:-$native/refresh_time/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'rm -rf "$work"' EXIT
machine="$work/machine"
make_machine "$machine"
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
# The prefix's wineserver kept up between the runs, and gone two seconds
# after the last (one already running, another script's, is left alone).
wineserver -p2 >/dev/null 2>&1 || true

# run TARGET ARGS...: the target's consolux, its output to $work/out.
run() {
  local target=$1
  shift
  if [ "$target" = native ]; then
    "$native/consolux" "$@" >"$work/out" 2>&1
  else
    wine "$win32/consolux.exe" "$@" >"$work/out" 2>&1
  fi
}
state_of() { if [ "$1" = native ]; then echo "$work/native"; else echo "Z:$work/wine"; fi; }
machine_of() { if [ "$1" = native ]; then echo "$machine"; else echo "Z:$machine"; fi; }

# One refresh on a fresh reset; prints its milliseconds.
timed_refresh() {
  local target=$1 start stop
  run "$target" reset --state "$(state_of "$target")" --from "$(machine_of "$target")" ||
    { cat "$work/out" >&2; echo "wine-refresh-time.sh: reset on $target failed" >&2; exit 1; }
  start=$(date +%s%N)
  run "$target" refresh --state "$(state_of "$target")" ||
    { cat "$work/out" >&2; echo "wine-refresh-time.sh: refresh on $target failed" >&2; exit 1; }
  stop=$(date +%s%N)
  grep -q "Boards: $boards" "$work/out" ||
    { cat "$work/out" >&2; echo "wine-refresh-time.sh: the $target report lacks \"Boards: $boards\"" >&2; exit 1; }
  echo $(((stop - start) / 1000))
}

# One untimed round first: the prefix's registry and the page cache warm.
# (A failing refresh ends the script: each time is a plain assignment.)
timed_refresh native >/dev/null
timed_refresh wine >/dev/null
ms() { awk -v us="$1" 'BEGIN {printf "%.1f", us / 1000}'; }
native_times=()
wine_times=()
for round in $(seq 1 "$rounds"); do
  native_time=$(timed_refresh native)
  wine_time=$(timed_refresh wine)
  native_times+=("$native_time")
  wine_times+=("$wine_time")
  echo "round $round: native $(ms "$native_time") ms, Wine $(ms "$wine_time") ms"
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
native_median=$(median "${native_times[@]}")
wine_median=$(median "${wine_times[@]}")
ratio=$(awk -v w="$wine_median" -v n="$native_median" 'BEGIN {printf "%.2f", w / n}')
echo "refresh of $boards known boards, medians of $rounds: native $(ms "$native_median") ms," \
  "Wine $(ms "$wine_median") ms, Wine/native $ratio"
if [ -n "$limit" ] && awk -v r="$ratio" -v l="$limit" 'BEGIN {exit !(r > l)}'; then
  echo "wine-refresh-time.sh: Wine takes $ratio times the native refresh, over the limit of $limit" >&2
  exit 1
fi
