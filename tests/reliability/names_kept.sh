#!/bin/sh
# The demo machine through consolux: two refreshes, one with the board
# list's count query failing, a good one again. Every board keeps its name
# and its own interface file, and the map keeps every entry.
# Usage: names_kept.sh CONSOLUX
set -eu
consolux=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
"$consolux" reset --state "$state" >/dev/null

names() {
  "$consolux" registry --state "$state" | grep '^"sn '
  "$consolux" show --state "$state" | sed -n 's/.*serial \(0x[0-9A-Fa-f]*\), revision .*, interface "\([^"]*\)".*/\1 \2/p'
}
refresh() {
  "$consolux" refresh --state "$state" >"$state/refresh.out" 2>&1 || { cat "$state/refresh.out" >&2; exit 1; }
  grep -q 'Refresh: S_OK' "$state/refresh.out"
}

refresh
refresh
names >"$state/before"
cp "$state/boards.ini" "$state/boards.good"
printf '\n[bus]\nfail = count\n' >>"$state/boards.ini"
refresh
cp "$state/boards.good" "$state/boards.ini"
refresh
names >"$state/after"
if ! cmp -s "$state/before" "$state/after"; then
  echo "a failed count query cost boards their names:" >&2
  diff "$state/before" "$state/after" >&2 || true
  exit 1
fi
echo "count query failing once: every board keeps its name and interface file"
