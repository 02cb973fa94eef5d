#!/bin/sh
# The settled demo machine with a fifth board, through consolux: for each
# registry call M, every n up to N and the codes 5 (access denied) and 1450
# (no system resources), one refresh with KRU_REGISTRY_FAIL="M@n=C" and one
# clean refresh leave every "sn" entry, every interface file's bytes and the
# database's interface names as two clean refreshes leave them.
# Usage: registry_faults.sh CONSOLUX [N]
set -eu
consolux=$1
most=${2:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$work/start
state=$work/state

refresh() {
  "$consolux" refresh --state "$state" >"$work/refresh.out" 2>&1 || { cat "$work/refresh.out" >&2; exit 1; }
  grep -q 'Refresh: S_OK' "$work/refresh.out" || { cat "$work/refresh.out" >&2; exit 1; }
}
kept() {
  "$consolux" registry --state "$state" | grep '^"sn ' || true
  (cd "$state/data" && for f in *.iid; do [ -e "$f" ] && cksum "$f"; done)
  "$consolux" show --state "$state" | sed -n 's/.*serial \(0x[0-9A-Fa-f]*\), revision .*, interface "\([^"]*\)".*/\1 \2/p'
}
from_start() {
  rm -rf "$state"
  cp -a "$start" "$state"
}

"$consolux" reset --state "$start" >/dev/null
state=$start
refresh
refresh
printf '\n[board4]\nserial = 0x00F1F2F3\npciid = 0xA0051E6D\nrevision = 1\n' >>"$start/boards.ini"
state=$work/state

from_start
refresh
refresh
kept >"$work/settled"
[ "$(grep -c '^0x' "$work/settled")" -eq 5 ] || { echo "the settled machine does not show five boards" >&2; cat "$work/settled" >&2; exit 1; }

runs=0
failed=0
for call in RegOpenKeyExA RegQueryValueExA RegEnumValueA RegSetValueExA RegCreateKeyExA RegDeleteValueA; do
  n=1
  while [ "$n" -le "$most" ]; do
    for code in 5 1450; do
      from_start
      KRU_REGISTRY_FAIL="$call@$n=$code" refresh
      refresh
      kept >"$work/after"
      runs=$((runs + 1))
      if ! cmp -s "$work/settled" "$work/after"; then
        failed=$((failed + 1))
        echo "$call@$n=$code:" >&2
        diff "$work/settled" "$work/after" >&2 || true
      fi
    done
    n=$((n + 1))
  done
done
echo "registry faults through consolux: $((runs - failed)) of $runs runs leave every board its name and file"
[ "$failed" -eq 0 ]
