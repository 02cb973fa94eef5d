#!/bin/sh
# The board map lost, through consolux. On the settled traded-names machine
# (traded_machine.sh): every "sn" entry removed, and the configuration key
# deleted; one refresh gives every board the name and interface file it
# had, from the last pass's LastInterface section, and stores the entries
# again. On the demo machine with a second stale entry, the host flag's
# first write failing once: the next clean refresh raises it.
# Usage: map_lost.sh CONSOLUX
set -eu
consolux=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$work/start
state=$work/state
. "$(dirname "$0")/traded_machine.sh"

make_traded_machine "$start"
state=$start
refresh
refresh
kept >"$work/settled"
state=$work/state
failed=0

lost() {
  label=$1
  refresh
  kept >"$work/after"
  if ! cmp -s "$work/settled" "$work/after"; then
    failed=$((failed + 1))
    echo "$label: boards lost their names or files:" >&2
    diff "$work/settled" "$work/after" >&2 || true
  fi
  grep -q 'Refresh: S_OK' "$work/refresh.out"
}

copy_machine "$start"
sed -i '/^"sn /d' "$state/registry.reg"
lost "every entry removed"

copy_machine "$start"
awk '/^\[/ { skip = ($0 ~ /\\Configuration\]$/) } !skip' "$state/registry.reg" >"$work/registry.reg"
cp "$work/registry.reg" "$state/registry.reg"
"$consolux" registry --state "$state" | grep -q 'Configuration\]' && { echo "the key is still there" >&2; exit 1; }
lost "the configuration key deleted"

"$consolux" reset --state "$state" >/dev/null
sed -i 's/^"sn a1b2c3"="img0"/"sn a1b2c3"="img0"\n"sn 5a5a02"="img7"/' "$state/registry.reg"
KRU_REGISTRY_FAIL="RegSetValueExA@1=5" refresh
refresh
flag=$("$consolux" registry --state "$state" | grep '^"RunResourceExperts"=')
if [ "$flag" != '"RunResourceExperts"=dword:00000001' ]; then
  failed=$((failed + 1))
  echo "the host flag after its write failed once: $flag" >&2
fi
if "$consolux" registry --state "$state" | grep -q '^"sn 5a5a0'; then
  failed=$((failed + 1))
  echo "a stale entry stayed" >&2
fi
[ "$failed" -eq 0 ] || exit 1
echo "map lost: every board keeps its name and file with its entries gone and with its key gone; the host flag survives its own failure"
