#!/bin/sh
# The board map lock out of reach, through consolux on a fresh 50-board
# machine: held by another process past the bound, and a lock file that is
# a folder. Four refreshes at once then never leave two boards with one name
# (in the map or in the database); once the lock can be had again one
# refresh names all 50 and the database agrees with the map. Then two boards
# whose entries read img0 and IMG0 end with names that differ in more than
# letter case.
# Usage: lock_cases.sh CONSOLUX
set -eu
consolux=$1
work=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null || true; rm -rf "$work"' EXIT
machine=$work/machine
state=$work/state
boards=50
# The refreshes wait 300 ms for the lock instead of 30 s.
KRU_MUTEX_WAIT_MS=300
export KRU_MUTEX_WAIT_MS

. "$(dirname "$0")/../support/board_machine.sh"

make_board_machine "$machine" "$boards"

map_names() {
  "$consolux" registry --state "$state" | sed -n 's/^"sn \([0-9a-f]*\)"="\([^"]*\)"$/\1 \2/p' | sort
}
database_names() {
  "$consolux" show --state "$state" |
    sed -n 's/.*serial 0x0*\([0-9A-Fa-f]*\), revision .*, interface "\([^"]*\)".*/\1 \2/p' |
    tr 'A-F' 'a-f' | sort
}
# No name twice, letter case aside.
distinct() {
  dups=$(cut -d' ' -f2 "$1" | tr 'A-Z' 'a-z' | sort | uniq -d)
  [ -z "$dups" ] || { echo "$2: names held twice: $dups" >&2; exit 1; }
}
four_at_once() {
  pids=
  for p in 1 2 3 4; do
    "$consolux" refresh --state "$state" >"$work/$p.out" 2>&1 &
    pids="$pids $!"
  done
  for pid in $pids; do wait "$pid" || { cat "$work"/[1-4].out >&2; echo "$1: a refresh failed" >&2; exit 1; }; done
  for p in 1 2 3 4; do
    grep -q 'Refresh: S_OK' "$work/$p.out" || { cat "$work/$p.out" >&2; exit 1; }
    grep -q 'Going on without the board map lock' "$work/$p.out" || { echo "$1: no line says the lock was not had" >&2; cat "$work/$p.out" >&2; exit 1; }
  done
  # Nothing shared changed: no entry stored, no pixoconf.ini written.
  map_names >"$work/map"
  [ ! -s "$work/map" ] || { echo "$1: entries stored without the lock" >&2; cat "$work/map" >&2; exit 1; }
  [ ! -e "$state/windows/pixoconf.ini" ] || { echo "$1: pixoconf.ini written without the lock" >&2; exit 1; }
  database_names >"$work/database"
  [ "$(wc -l <"$work/database")" -eq "$boards" ] || { echo "$1: the database does not hold $boards boards" >&2; exit 1; }
  distinct "$work/database" "$1, database"
}
settles() {
  "$consolux" refresh --state "$state" >"$work/last.out" 2>&1
  grep -q 'Refresh: S_OK' "$work/last.out"
  map_names >"$work/map"
  [ "$(wc -l <"$work/map")" -eq "$boards" ] || { echo "$1: $(wc -l <"$work/map") map entries after the lock came back" >&2; exit 1; }
  distinct "$work/map" "$1, map"
  database_names >"$work/database"
  cmp -s "$work/map" "$work/database" || { echo "$1: the database does not agree with the map" >&2; diff "$work/map" "$work/database" >&2; exit 1; }
}

lock_file() { echo "$state/registry.reg.mutex.Global_PIXO_KORU_board_map"; }

# Another process holds the lock past the bound.
"$consolux" reset --state "$state" --from "$machine" >/dev/null
# One process that holds the flock on its own descriptor and then sleeps.
sh -c 'exec 9<>"$1"; flock 9; exec sleep 60' sh "$(lock_file)" &
holder=$!
sleep 0.2
four_at_once "holder past the bound"
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=
settles "holder past the bound"

# The lock file is a folder: the lock cannot be made.
"$consolux" reset --state "$state" --from "$machine" >/dev/null
rm -f "$(lock_file)"
mkdir "$(lock_file)"
four_at_once "lock file a folder"
rmdir "$(lock_file)"
settles "lock file a folder"

# Two entries that differ only in letter case, and the one file the two
# names open (as on Windows, which holds no second file of that name).
driver_registry '"sn 1000"="img0"
"sn 1001"="IMG0"
' >"$machine/registry.reg"
printf '[interface]\ntype = 0x2\nserial = 0x1000\n' >"$machine/data/img0.iid"
"$consolux" reset --state "$state" --from "$machine" >/dev/null
"$consolux" refresh --state "$state" >"$work/case.out" 2>&1
grep -q 'Refresh: S_OK' "$work/case.out" || { cat "$work/case.out" >&2; exit 1; }
map_names >"$work/map"
distinct "$work/map" "img0 and IMG0, map"
database_names >"$work/database"
distinct "$work/database" "img0 and IMG0, database"
[ "$(wc -l <"$work/map")" -eq "$boards" ] || { echo "img0 and IMG0: a board has no entry" >&2; exit 1; }
echo "lock held past the bound, lock file a folder, img0 and IMG0: no name twice; the map and the database agree"
