#!/bin/sh
# The settled demo machine after boards 0xA1B2C3 and 0xE0E0E0 traded names
# and interface files (0xA1B2C3 holds img3, 0xE0E0E0 img0: names that do not
# follow board order), with a fifth board, through consolux: for each
# registry call M, every n up to N and each code C (5 access denied, 1450 no
# system resources, 2 not there, 259 no more values), one refresh with
# KRU_REGISTRY_FAIL="M@n=C" and one clean refresh leave every "sn" entry,
# every interface file's bytes and the database's interface names as two
# clean refreshes leave them, and consolux check finds nothing. The calls
# run in groups side by side, as many as there are cores.
# Usage: registry_faults.sh CONSOLUX [N [CALLS [CODES]]]
set -eu
consolux=$1
most=${2:-40}
calls=${3:-RegOpenKeyExA RegQueryValueExA RegEnumValueA RegSetValueExA RegCreateKeyExA RegDeleteValueA}
codes=${4:-5 1450 2 259}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$work/start
state=$work/state

. "$(dirname "$0")/traded_machine.sh"

make_traded_machine "$start"
state=$work/state
copy_machine "$start"
refresh
refresh
kept >"$work/settled"
[ "$(grep -c '^0x' "$work/settled")" -eq 5 ] || { echo "the settled machine does not show five boards" >&2; cat "$work/settled" >&2; exit 1; }

# The calls' runs in groups side by side, one group a core, each in a
# folder of its own (refresh and kept write to $work, the machine is $state).
sweep() {
  work=$1
  shift
  state=$work/state
  runs=0
  failed=0
  for call in "$@"; do
    n=1
    while [ "$n" -le "$most" ]; do
      for code in $codes; do
        copy_machine "$start"
        KRU_REGISTRY_FAIL="$call@$n=$code" refresh
        refresh
        kept >"$work/after"
        runs=$((runs + 1))
        if ! cmp -s "$settled" "$work/after"; then
          failed=$((failed + 1))
          echo "$call@$n=$code:" >&2
          diff "$settled" "$work/after" >&2 || true
        elif ! "$consolux" check --state "$state" >"$work/check.out" 2>&1; then
          failed=$((failed + 1))
          echo "$call@$n=$code: consolux check:" >&2
          cat "$work/check.out" >&2
        fi
      done
      n=$((n + 1))
    done
  done
  echo "$runs $failed" >"$work/counts"
}
settled=$work/settled
groups=$(nproc 2>/dev/null || echo 1)
group=0
while [ "$group" -lt "$groups" ]; do
  set --
  i=0
  for call in $calls; do
    [ $((i % groups)) -eq "$group" ] && set -- "$@" "$call"
    i=$((i + 1))
  done
  if [ "$#" -gt 0 ]; then
    mkdir "$work/group$group"
    (sweep "$work/group$group" "$@") &
  fi
  group=$((group + 1))
done
wait

runs=0
failed=0
for folder in "$work"/group*; do
  # A group that stopped short (a refresh that failed) left no counts.
  read -r group_runs group_failed <"$folder/counts" 2>/dev/null || { echo "$folder: the sweep stopped short" >&2; exit 1; }
  runs=$((runs + group_runs))
  failed=$((failed + group_failed))
done
echo "registry faults through consolux: $((runs - failed)) of $runs runs leave every board its name and file"
[ "$failed" -eq 0 ]
