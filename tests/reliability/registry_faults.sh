#!/bin/sh
# The settled demo machine after boards 0xA1B2C3 and 0xE0E0E0 traded names
# and interface files (0xA1B2C3 holds img3, 0xE0E0E0 img0: names that do not
# follow board order), with a fifth board, through consolux: for each
# registry call M, every n up to N and each code C (5 access denied, 1450 no
# system resources, 2 not there, 259 no more values), one refresh with
# KRU_REGISTRY_FAIL="M@n=C" and one clean refresh leave every "sn" entry,
# every interface file's bytes and the database's interface names as two
# clean refreshes leave them, and consolux check finds nothing.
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
# The trade: the two entries and the two files swapped, then refreshed so
# that pixoconf.ini records the names as they are now.
sed -i 's/^"sn a1b2c3"="img0"/"sn a1b2c3"="imgX"/; s/^"sn e0e0e0"="img3"/"sn e0e0e0"="img0"/; s/^"sn a1b2c3"="imgX"/"sn a1b2c3"="img3"/' \
  "$start/registry.reg"
mv "$start/data/img0.iid" "$start/data/swap.iid"
mv "$start/data/img3.iid" "$start/data/img0.iid"
mv "$start/data/swap.iid" "$start/data/img3.iid"
refresh
grep -q '^img0=10597059,img3.iid' "$start/windows/pixoconf.ini" || { echo "the trade did not take" >&2; exit 1; }
printf '\n[board4]\nserial = 0x00F1F2F3\npciid = 0xA0051E6D\nrevision = 1\n' >>"$start/boards.ini"
state=$work/state

from_start
refresh
refresh
kept >"$work/settled"
[ "$(grep -c '^0x' "$work/settled")" -eq 5 ] || { echo "the settled machine does not show five boards" >&2; cat "$work/settled" >&2; exit 1; }

runs=0
failed=0
for call in $calls; do
  n=1
  while [ "$n" -le "$most" ]; do
    for code in $codes; do
      from_start
      KRU_REGISTRY_FAIL="$call@$n=$code" refresh
      refresh
      kept >"$work/after"
      runs=$((runs + 1))
      if ! cmp -s "$work/settled" "$work/after"; then
        failed=$((failed + 1))
        echo "$call@$n=$code:" >&2
        diff "$work/settled" "$work/after" >&2 || true
      elif ! "$consolux" check --state "$state" >"$work/check.out" 2>&1; then
        failed=$((failed + 1))
        echo "$call@$n=$code: consolux check:" >&2
        cat "$work/check.out" >&2
      fi
    done
    n=$((n + 1))
  done
done
echo "registry faults through consolux: $((runs - failed)) of $runs runs leave every board its name and file"
[ "$failed" -eq 0 ]
