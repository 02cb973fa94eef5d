#!/usr/bin/env bash
# Links planted in a state folder, as a hostile user of a shared folder would:
# at the names the writers used to take for their new files (from the
# process id), and in place of the state files themselves. A refresh must
# never change anything outside the state folder, and a state file that is a
# link stays a link.
# usage: planted_links.sh BUILD_DIR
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

outside=$work/outside
mkdir "$outside"
echo "not yours" >"$outside/victim"
snapshot() { (cd "$outside" && find . -print0 | sort -z | xargs -0 ls -ld --time-style=+ | awk '{print $1, $5, $NF}'; sha256sum victim*) 2>/dev/null; }

state=$work/state
"$bin" reset --state "$state" >/dev/null || fail "reset"
"$bin" refresh --state "$state" >/dev/null 2>&1 || fail "first refresh"
snapshot >"$work/before"

# Every file a refresh writes, and the names its writers took before their
# new files had unpredictable names: <file>.new<pid>-<n> and <hive>.<pid>.new.
written="database.json data/img0.iid data/img1 data/img3.iid windows/pixoconf.ini registry.reg registry.reg.log"
next=$$
for file in $written; do
  for pid in $(seq "$next" $((next + 40))); do
    for n in 1 2 3; do ln -s "$outside/victim" "$state/$file.new$pid-$n"; done
    ln -s "$outside/victim-$pid" "$state/$file.$pid.new"
  done
done
out=$("$bin" refresh --state "$state" 2>&1) || fail "refresh among planted links failed: $out"
snapshot >"$work/after"
cmp -s "$work/before" "$work/after" || fail "a refresh among planted links changed the outside: $(diff "$work/before" "$work/after")"
for file in $written; do
  [ ! -L "$state/$file" ] || fail "$file became a link"
done
find "$state" -type l -delete

# The state files themselves as links out of the folder: each refresh may
# fail, but writes nothing through the link and leaves the link as it is.
for file in database.json windows/pixoconf.ini data/img0.iid registry.reg registry.reg.log registry.reg.lock \
            "registry.reg.mutex.pixo-board-map"; do
  [ -e "$state/$file" ] && cp "$state/$file" "$outside/victim-copy"
  [ -e "$state/$file" ] || echo "was not there" >"$outside/victim-copy"
  mv "$state/$file" "$work/kept" 2>/dev/null || rm -f "$work/kept"
  ln -s "$outside/victim-copy" "$state/$file"
  snapshot >"$work/before"
  "$bin" refresh --state "$state" >"$work/out" 2>&1
  snapshot >"$work/after"
  cmp -s "$work/before" "$work/after" || fail "a refresh wrote through $file: $(diff "$work/before" "$work/after")"
  [ -L "$state/$file" ] || fail "$file, a link, was replaced"
  rm "$state/$file"
  [ -e "$work/kept" ] && mv "$work/kept" "$state/$file"
  rm -f "$outside/victim-copy"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "planted links: nothing outside the state folder changed"
