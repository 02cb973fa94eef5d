#!/usr/bin/env bash
# consolux commands at once on one native state folder: reset waits for every
# other command and they for it (the folder's consolux.lock, held here with
# flock(1) as another command would hold it), refreshes share it, and a dry
# run or a reset started during refreshes gives a whole machine, never a
# mixture.
# usage: commands_at_once.sh BUILD_DIR
set -uo pipefail
build=$1
bin=$build/consolux
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

. "$(dirname "$0")/../support/board_machine.sh"
# A machine of 50 one-channel boards, so that a refresh lasts a while.
machine=$work/machine
make_board_machine "$machine" 50
state=$work/state
"$bin" reset --state "$state" --from "$machine" >/dev/null || fail "reset"
lock=$state/consolux.lock
[ -f "$lock" ] || fail "reset left no consolux.lock"

# Each row: how another command holds the lock, the command run meanwhile,
# and whether it must wait for the holder (it says so once on stderr).
while IFS="|" read -r mode command waits; do
  row="$command while the lock is held $mode"
  flock "-$mode" "$lock" sleep 1 </dev/null &
  holder=$!
  sleep 0.2
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  "$bin" $command --state "$state" </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
  wait "$holder"
  [ "$rc" -eq 0 ] || fail "$row: exit $rc: $(cat "$work/err")"
  if [ "$waits" = yes ]; then
    grep -q '^consolux: waiting for ' "$work/err" || fail "$row: did not say it waits: $(cat "$work/err")"
    [ "$elapsed" -ge 600 ] || fail "$row: did not wait for the holder (${elapsed} ms)"
  else
    ! grep -q 'waiting' "$work/err" || fail "$row: waited: $(cat "$work/err")"
    [ "$elapsed" -lt 700 ] || fail "$row: took ${elapsed} ms beside a shared holder"
  fi
done <<'ROWS'
s|reset|yes
x|show|yes
x|check|yes
x|refresh --quiet|yes
s|refresh --quiet|no
s|show|no
ROWS
"$bin" reset --state "$state" --from "$machine" >/dev/null || fail "reset after the rows"

# Dry runs during refreshes: each copies a whole machine (no temporary file
# of a running writer fails it) and reports the 50 boards.
for round in 1 2 3; do
  pids=
  for p in 1 2; do
    "$bin" refresh --quiet --state "$state" >"$work/refresh$p" 2>&1 &
    pids="$pids $!"
  done
  for p in 1 2 3; do
    "$bin" refresh --dry-run --json --state "$state" >"$work/dry$p" 2>"$work/dry$p.err" &
    pids="$pids $!"
  done
  for pid in $pids; do wait "$pid"; done
  for p in 1 2; do grep -qx 'Refresh: S_OK' "$work/refresh$p" || fail "round $round: refresh $p: $(cat "$work/refresh$p")"; done
  for p in 1 2 3; do
    jq -e '.result == "S_OK" and (.boards | length == 50)' "$work/dry$p" >/dev/null ||
      fail "round $round: dry run $p during refreshes: $(head -c 300 "$work/dry$p") $(cat "$work/dry$p.err")"
  done
done

# A reset started during a refresh waits for it and then seeds the machine
# whole: the hive is the machine's file and no database is left.
waited=0
for round in 1 2 3; do
  "$bin" refresh --quiet --state "$state" >"$work/refresh" 2>&1 &
  refresh=$!
  # Until the refresh holds the folder's lock (or is already done).
  for _ in $(seq 200); do
    flock -n -x "$lock" true || break
    kill -0 "$refresh" 2>/dev/null || break
    sleep 0.005
  done
  "$bin" reset --state "$state" --from "$machine" >"$work/reset" 2>"$work/reset.err"
  rc=$?
  wait "$refresh"
  [ "$rc" -eq 0 ] || fail "round $round: reset during a refresh: exit $rc: $(cat "$work/reset.err")"
  grep -qx 'Refresh: S_OK' "$work/refresh" || fail "round $round: the refresh a reset waited for: $(cat "$work/refresh")"
  if grep -q "waiting for" "$work/reset.err"; then
    waited=$((waited + 1))
    [ ! -e "$state/database.json" ] || fail "round $round: the refresh's database outlived the reset after it"
    cmp -s "$state/registry.reg" "$machine/registry.reg" || fail "round $round: the hive after the reset is not the machine's"
  fi
  "$bin" check --state "$state" >"$work/check" 2>&1 || fail "round $round: check after a reset during a refresh: $(cat "$work/check")"
done

[ "$waited" -gt 0 ] || fail "no reset came during a refresh: the rounds tried nothing"
if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "commands at once: reset alone, refreshes side by side, whole copies"
