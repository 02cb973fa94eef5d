#!/bin/sh
# Four consolux processes refreshing one fresh native machine of 50 boards
# at once, several rounds: every refresh succeeds, the map then holds 50
# distinct names, one per board, and after one more refresh the database
# holds each board once under the name the map gives it.
# Usage: four_processes.sh CONSOLUX [ROUNDS]
set -eu
consolux=$1
rounds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
machine=$work/machine
state=$work/state
boards=50

. "$(dirname "$0")/../support/board_machine.sh"

make_board_machine "$machine" "$boards"

# "serial name" lines, sorted: from the map, and from the database.
map_names() {
  "$consolux" registry --state "$state" | sed -n 's/^"sn \([0-9a-f]*\)"="\([^"]*\)"$/\1 \2/p' | sort
}
database_names() {
  "$consolux" show --state "$state" |
    sed -n 's/.*serial 0x0*\([0-9A-Fa-f]*\), revision .*, interface "\([^"]*\)".*/\1 \2/p' |
    tr 'A-F' 'a-f' | sort
}

round=1
while [ "$round" -le "$rounds" ]; do
  "$consolux" reset --state "$state" --from "$machine" >/dev/null
  pids=
  for p in 1 2 3 4; do
    "$consolux" refresh --state "$state" >"$work/$p.out" 2>&1 &
    pids="$pids $!"
  done
  status=0
  for pid in $pids; do wait "$pid" || status=1; done
  for p in 1 2 3 4; do grep -q 'Refresh: S_OK' "$work/$p.out" || status=1; done
  if [ "$status" -ne 0 ]; then
    echo "round $round: a refresh failed" >&2
    cat "$work"/[1-4].out >&2
    exit 1
  fi
  map_names >"$work/map"
  entries=$(wc -l <"$work/map")
  distinct=$(cut -d' ' -f2 "$work/map" | sort -u | wc -l)
  if [ "$entries" -ne "$boards" ] || [ "$distinct" -ne "$boards" ]; then
    echo "round $round: $entries map entries, $distinct distinct names" >&2
    cat "$work/map" >&2
    exit 1
  fi
  "$consolux" refresh --state "$state" >"$work/last.out" 2>&1
  database_names >"$work/database"
  if ! cmp -s "$work/map" "$work/database"; then
    echo "round $round: the database does not agree with the map" >&2
    diff "$work/map" "$work/database" >&2 || true
    exit 1
  fi
  round=$((round + 1))
done
echo "four processes, $boards boards, $rounds rounds: $boards distinct names every round, database agrees with the map"
