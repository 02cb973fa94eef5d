#!/usr/bin/env bash
# consolux as a user runs it: exit codes, the one-line errors, documents
# left as they were, the default state folder beside the binary.
# usage: cli_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run ARGS...: sets rc, out and err.
run() {
  "$bin" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
expect_rc() { [ "$rc" -eq "$1" ] || fail "$2: exit $rc, wanted $1 (stderr: $err)"; }
expect_err_line() {
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$2: stderr is not one line: $err"
  grep -qF -- "$1" "$work/err" || fail "$2: stderr does not name $1: $err"
}

bin=$build/consolux

# Usage errors: usage on stderr, nothing on stdout, exit 2.
for args in "" "frobnicate" "show --colour" "show --state" "refresh --json" "refresh --fail Commit" "show refresh"; do
  # shellcheck disable=SC2086
  run $args
  expect_rc 2 "consolux $args"
  grep -q '^usage: consolux' "$work/err" || fail "consolux $args: no usage on stderr"
  [ -z "$out" ] || fail "consolux $args: wrote to stdout"
done
run --help
expect_rc 0 "--help"
grep -q '^usage: consolux' "$work/out" || fail "--help: no usage on stdout"

state=$work/state
run reset --state "$state"
expect_rc 0 "reset"
[ -f "$state/boards.ini" ] && [ -d "$state/data" ] && [ -f "$state/registry.reg" ] || fail "reset: state not seeded"

# A folder that is not a state folder is neither written by refresh nor
# emptied by reset.
mkdir -p "$work/project/data"
echo mine >"$work/project/data/results.csv"
for command in refresh reset; do
  run "$command" --state "$work/project"
  [ "$rc" -ne 0 ] || fail "$command of a folder that is not a state folder succeeded"
  expect_err_line "not a state folder" "$command of a folder that is not a state folder"
  [ "$(ls -A "$work/project")" = "data" ] && [ -f "$work/project/data/results.csv" ] ||
    fail "$command changed a folder that is not a state folder"
done

run show --state "$work/absent"
expect_rc 1 "show of a missing state folder"
expect_err_line "$work/absent" "show of a missing state folder"

run refresh --state "$state" --module "$work/nothing.kre"
expect_rc 1 "refresh with a missing module"
expect_err_line "$work/nothing.kre" "refresh with a missing module"
[ ! -e "$state/database.json" ] || fail "refresh with a missing module wrote the document"

# A refresh whose closing commit fails: the module says E_FAIL, the
# document is not written.
run refresh --state "$state" --fail IkruConfiguration::Commit@1=0x80004005
expect_rc 1 "refresh with a failing commit"
grep -qx 'Refresh: E_FAIL (0x80004005)' "$work/out" || fail "failing commit: no E_FAIL line: $out"
grep -q '^PIXO KORU: ' "$work/out" || fail "failing commit: no debug lines"
[ ! -e "$state/database.json" ] || fail "failing commit wrote the document"

run refresh --state "$state"
expect_rc 0 "refresh"
[ "$(tail -n 1 "$work/out")" = "Refresh: S_OK" ] || fail "refresh: last line is not the result: $out"
grep -qx 'PIXO KORU: Synchronizing to current config.' "$work/out" || fail "refresh: debug lines not as written"
[ -f "$state/database.json" ] || fail "refresh: no document"
run show --state "$state"
expect_rc 0 "show"
grep -q '^Interfaces: 4$' "$work/out" || fail "show: not four interfaces: $out"
run show --json --state "$state"
expect_rc 0 "show --json"
jq -e '.interfaces | length == 4' "$work/out" >/dev/null || fail "show --json: not four interfaces"
run registry --state "$state"
expect_rc 0 "registry"
grep -qF '"RunResourceExperts"=dword:00000001' "$work/out" || fail "registry: host flag not set: $out"

# A module named relative to the working folder is that file, not one on the
# library search path.
(cd "$build" && "$build/consolux" refresh --state "$state" --module ktPIXOe.kre >"$work/out" 2>"$work/err")
rc=$?
err=$(cat "$work/err")
expect_rc 0 "refresh with a relative --module"

# A document that does not parse, or that parses but is out of shape or
# range, stops refresh and show with one line before the module is loaded:
# the document, the registry and the machine's files are left as they were.
cp -r "$state" "$work/before"
for broken in \
  '{"format": "consolux-configuration", "objects": [' \
  '{"format": "consolux-configuration", "version": 1, "nextNumber": 4294967294, "objects": []}' \
  '{"format": "consolux-configuration", "version": 1, "objects": [{"number": 1, "id": "{00000001-4B52-4F42-8000-434F4E530000}", "type": "{EA1FA314-B3F2-11D3-8C22-0050049FD5A6}", "properties": {}}], "objects": []}'; do
  printf '%s' "$broken" >"$state/database.json"
  cp "$state/database.json" "$work/broken.json"
  for command in refresh show; do
    run "$command" --state "$state"
    [ "$rc" -ne 0 ] || fail "$command of a refused document succeeded: $broken"
    expect_err_line "database.json" "$command of a refused document"
    cmp -s "$state/database.json" "$work/broken.json" || fail "$command changed the refused document"
    [ -z "$out" ] || fail "$command of a refused document ran the module: $out"
    diff -r -x database.json "$work/before" "$state" >/dev/null || fail "$command of a refused document changed the state"
  done
done
cp "$work/before/database.json" "$state/database.json"

# Output that cannot be written fails with one line saying why.
for command in show registry refresh; do
  "$bin" "$command" --state "$state" >/dev/full 2>"$work/err"
  rc=$?
  err=$(cat "$work/err")
  [ "$rc" -ne 0 ] || fail "$command to a full output exited 0"
  expect_err_line "standard output: No space left on device" "$command to a full output"
done

# A database document that is a link is not written through: the refresh
# fails naming the file and why, and the file outside is untouched.
mv "$state/database.json" "$work/outside.json"
cp "$work/outside.json" "$work/outside.kept"
ln -s "$work/outside.json" "$state/database.json"
run refresh --state "$state"
[ "$rc" -ne 0 ] || fail "refresh through a linked document succeeded"
grep -qF "cannot write $state/database.json: it is a symbolic link; not followed" "$work/err" ||
  fail "refresh through a linked document: no line naming it: $err"
cmp -s "$work/outside.json" "$work/outside.kept" || fail "refresh wrote through the linked document"
[ -L "$state/database.json" ] || fail "the linked document was replaced"
rm "$state/database.json"
mv "$work/outside.json" "$state/database.json"

# Without --state: state/ beside the binary, seeded from demo/ beside it on
# first use.
mkdir "$work/install"
cp -r "$build/consolux" "$build/ktPIXOe.kre" "$build"/lib*.so "$build/demo" "$work/install/"
bin=$work/install/consolux
run refresh
expect_rc 0 "refresh in the default state"
[ -f "$work/install/state/database.json" ] || fail "default state: no document beside the binary"
run show
grep -q '^Interfaces: 4$' "$work/out" || fail "default state: show does not see the refresh: $out"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "consolux command line: all checks passed"
