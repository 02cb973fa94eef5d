#!/bin/sh
# Two consolux processes refreshing one native state folder at once, several
# rounds: every refresh succeeds, no registry entry is lost (each installed
# board keeps its name, the driver's settings stay), and the database
# document still parses.
# Usage: two_processes.sh CONSOLUX
set -eu
consolux=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
"$consolux" reset --state "$state" >/dev/null
"$consolux" refresh --state "$state" >/dev/null

rounds=6
round=1
while [ "$round" -le "$rounds" ]; do
  "$consolux" refresh --state "$state" >"$state/a.out" 2>&1 &
  first=$!
  "$consolux" refresh --state "$state" >"$state/b.out" 2>&1 &
  second=$!
  status=0
  wait "$first" || status=1
  wait "$second" || status=1
  if [ "$status" -ne 0 ]; then
    echo "round $round: a refresh failed" >&2
    cat "$state/a.out" "$state/b.out" >&2
    exit 1
  fi
  grep -q 'Refresh: S_OK' "$state/a.out" && grep -q 'Refresh: S_OK' "$state/b.out"
  round=$((round + 1))
done

registry=$("$consolux" registry --state "$state")
for entry in '"sn a1b2c3"=' '"sn c0ffee"=' '"sn d1e2f3"=' '"sn e0e0e0"=' '"DiagDlg"=' '"PropPages"=' \
             '"RunResourceExperts"='; do
  if ! printf '%s\n' "$registry" | grep -qF "$entry"; then
    echo "lost registry entry $entry" >&2
    printf '%s\n' "$registry" >&2
    exit 1
  fi
done
# show reads the document with the host's own reader, which refuses one
# that does not parse.
"$consolux" show --json --state "$state" >/dev/null
echo "two processes, $rounds rounds: every refresh S_OK, registry entries kept, document parses"
