#!/usr/bin/env bash
# consolux as a user runs it: exit codes, the one-line errors, documents
# left as they were, the default state folder beside the binary.
# usage: cli_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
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
for args in "" "frobnicate" "show --colour" "show --state" "reset --json" "refresh --json --quiet" "show -- --json" "refresh --fail Commit" "show refresh"; do
  # shellcheck disable=SC2086
  run $args
  expect_rc 2 "consolux $args"
  grep -q '^usage: consolux' "$work/err" || fail "consolux $args: no usage on stderr"
  [ -z "$out" ] || fail "consolux $args: wrote to stdout"
done
run --help
expect_rc 0 "--help"
grep -q '^usage: consolux' "$work/out" || fail "--help: no usage on stdout"
grep -qF '4 a state folder, document or file that cannot be used' "$work/out" || fail "--help: exit codes not named"
run refresh --help
expect_rc 0 "refresh --help"
grep -q '^usage: consolux refresh' "$work/out" || fail "refresh --help: not the command's usage: $out"
version=$(sed -n 's/^project(pixo_resource_expert VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
run --version
expect_rc 0 "--version"
[ "$out" = "consolux $version
module ktPIXOe.kre $version ($build/ktPIXOe.kre)" ] || fail "--version: not consolux's and the module's version: $out"
# An unknown --fail method or result name lists what it takes.
run refresh --fail IkruObject::Frob@1=E_FAIL
expect_rc 2 "--fail of an unknown method"
grep -qF 'IkruObject::SetU32' "$work/err" || fail "--fail of an unknown method: methods not listed: $err"
run refresh --fail IkruObject::SetU32@1=E_FAL
expect_rc 2 "--fail of an unknown result name"
grep -qF 'E_OUTOFMEMORY' "$work/err" || fail "--fail of an unknown result name: names not listed: $err"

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
expect_rc 4 "show of a missing state folder"
expect_err_line "$work/absent" "show of a missing state folder"

run refresh --state "$state" --module "$work/nothing.kre"
expect_rc 4 "refresh with a missing module"
expect_err_line "$work/nothing.kre" "refresh with a missing module"
[ ! -e "$state/database.json" ] || fail "refresh with a missing module wrote the document"

# A refresh whose closing commit fails: the module says E_FAIL, the
# document is not written.
run refresh --state "$state" --fail IkruConfiguration::Commit@1=0x80004005
expect_rc 1 "refresh with a failing commit"
grep -qx 'Refresh: E_FAIL (0x80004005)' "$work/out" || fail "failing commit: no E_FAIL line: $out"
grep -q '^ *PIXO KORU: ' "$work/out" || fail "failing commit: no debug lines"
[ ! -e "$state/database.json" ] || fail "failing commit wrote the document"

run refresh --state "$state"
expect_rc 0 "refresh"
[ "$(tail -n 1 "$work/out")" = "Refresh: S_OK" ] || fail "refresh: last line is not the result: $out"
grep -qx ' *PIXO KORU: Synchronizing to current config.' "$work/out" || fail "refresh: debug lines not as written"
[ -f "$state/database.json" ] || fail "refresh: no document"
run show --state "$state"
expect_rc 0 "show"
grep -q '^Interfaces: 4$' "$work/out" || fail "show: not four interfaces: $out"
run show --json --state "$state"
expect_rc 0 "show --json"
jq -e '.interfaces | length == 4' "$work/out" >/dev/null || fail "show --json: not four interfaces"
jq -e '.format == "consolux-database" and .version == 1
       and (.interfaces[0] | .model == "PIXO PCI-2410" and .serialNumber == 10597059 and .hardware.pciId == 2684362349)' \
  "$work/out" >/dev/null || fail "show --json: not the documented document"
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
    expect_rc 4 "$command of a refused document $broken"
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
  expect_err_line "the standard output: No space left on device" "$command to a full output"
done

# What killed runs leave in a state folder (new files of every writer, a
# refresh's debug log) is cleared by the next refresh; a refresh keeps its
# own temporary files in the state folder, none in the temporary folder.
gone=999999990
leftovers="database.json.kru-$gone-0123456789abcdef.new registry.reg.$gone.new
  debug.log.kru-$gone-fedcba9876543210.new data/img0.iid.new$gone-1 windows/pixoconf.ini.kru-$gone-00000000000000aa.new"
for name in $leftovers; do echo torn >"$state/$name"; done
mkdir "$work/tmp"
TMPDIR=$work/tmp run refresh --state "$state"
expect_rc 0 "refresh after killed runs"
for name in $leftovers; do [ ! -e "$state/$name" ] || fail "refresh left $name of a killed run"; done
[ -z "$(ls -A "$work/tmp")" ] || fail "refresh left files in the temporary folder: $(ls -A "$work/tmp")"
[ -z "$(find "$state" -name '*.kru-*' -o -name '*.new')" ] || fail "refresh left its own temporary files: $(find "$state" -name '*.kru-*')"

# A FIFO in place of a file a refresh reads never hangs it.
for file in boards.ini data/img0.iid data/area-scan.icd registry.reg database.json; do
  mv "$state/$file" "$work/fifo-kept"
  mkfifo "$state/$file"
  timeout 30 "$bin" refresh --state "$state" >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -ne 124 ] || fail "refresh hung on a FIFO at $file"
  rm "$state/$file"
  mv "$work/fifo-kept" "$state/$file"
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

# The report of a refresh: --quiet keeps the result line alone, --json is one
# document with the documented fields, --dry-run leaves every file as it was.
fresh=$work/fresh
run reset --state "$fresh"
run refresh --state "$fresh" --quiet
expect_rc 0 "refresh --quiet"
[ "$out" = "Refresh: S_OK" ] || fail "refresh --quiet: more than the result line: $out"
run reset --state "$fresh"
tree_sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
tree_sums "$fresh" >"$work/sums.before"
run refresh --state "$fresh" --dry-run
expect_rc 0 "refresh --dry-run"
tree_sums "$fresh" >"$work/sums.after"
cmp -s "$work/sums.before" "$work/sums.after" || fail "refresh --dry-run changed the state folder: $(diff "$work/sums.before" "$work/sums.after")"
for board in "serial 0x00A1B2C3 .* interface img0.iid" "name stored" "serial 0x00C0FFEE .* interface img1$" "name new"; do
  grep -q -- "$board" "$work/out" || fail "refresh --dry-run: the report lacks \"$board\": $out"
done
grep -q '^Dry run' "$work/out" || fail "refresh --dry-run: the report does not say it was a dry run"
run refresh --state "$fresh" --dry-run --json
expect_rc 0 "refresh --dry-run --json"
jq -e '.format == "consolux-refresh" and .version == 2 and .result == "S_OK" and .hresult == 0 and .dryRun
       and ([.boards[].serialNumber] == [10597059, 12648430, 13755123, 14737632])
       and .boardsInstalled == 4 and .boardsEntered == 4 and (.pruningSkipped | not) and .serialNumberFilter == null
       and ([.boards[].nameSource] == ["stored", "new", "new", "new"])
       and (.boards[0] | .pciId == 2684362349 and .model == "PIXO PCI-2410" and .interfaceName == "img0.iid"
                         and (.debugLines[0] == "PIXO KORU: Adding interface"))
       and (.changes.registry.removed == [{"name": "\"sn 5a5a01\"", "value": "\"img3\""}])
       and (.changes.registry.hostFlag == {"before": 0, "after": 1})
       and (.changes.ini.before == null) and (.changes.ini.after[0] == "[LastInterface]")
       and (.changes.files.saved[0] | .name == "img0.iid" and .serialNumber == 10597059 and .serialNumberBefore == 11579568)
       and (.changes.database.added | length == 15) and .changes.database.documentWritten' "$work/out" >/dev/null ||
  fail "refresh --json: not the documented document: $out"
tree_sums "$fresh" >"$work/sums.after"
cmp -s "$work/sums.before" "$work/sums.after" || fail "refresh --dry-run --json changed the state folder"

# A temporary folder from the environment that cannot be used: one line
# naming the variable, and the state folder as it was.
TMPDIR=$work/absent run refresh --state "$fresh" --dry-run
expect_rc 4 "refresh --dry-run with TMPDIR a missing folder"
expect_err_line "$work/absent (TMPDIR)" "refresh --dry-run with TMPDIR a missing folder"

# A refresh that fails is reported with its code as a number and a name.
run refresh --state "$fresh" --dry-run --json --fail IkruConfiguration::Commit@1=E_FAIL
expect_rc 1 "refresh --json with a failing commit"
jq -e '.result == "E_FAIL" and .hresult == 2147500037 and (.changes.database.documentWritten | not)' "$work/out" >/dev/null ||
  fail "refresh --json with a failing commit: $out"

# A module that keeps a host reference: a warning, and exit 3 whatever its
# result. The reference it keeps keeps the host's database alive, a leak the
# sanitizer build must not count.
asan_options=${ASAN_OPTIONS:-}
export ASAN_OPTIONS="${asan_options:+$asan_options:}detect_leaks=0"
run refresh --state "$fresh" --dry-run --quiet --module "$build/leaky_expert.kre"
if [ -n "$asan_options" ]; then export ASAN_OPTIONS=$asan_options; else unset ASAN_OPTIONS; fi
expect_rc 3 "refresh of a module that keeps a reference"
expect_err_line "kept 1 host reference" "refresh of a module that keeps a reference"
[ "$out" = "Refresh: S_OK (dry run: the state folder was left as it was)" ] ||
  fail "refresh of a module that keeps a reference: $out"

# A board list that is missing or does not parse: the refresh says so.
mv "$fresh/boards.ini" "$work/boards.ini"
run refresh --state "$fresh" --dry-run --quiet
grep -q 'warning: no board list' "$work/err" || fail "refresh without a board list: no warning: $err"
printf '[board0]\nserial = 0x1\n[board2]\nserial = 0x2\n' >"$fresh/boards.ini"
run refresh --state "$fresh" --dry-run --quiet
grep -q 'warning: the board list does not parse (boards.ini:3: ' "$work/err" || fail "refresh with a bad board list: no warning: $err"
run check --state "$fresh"
expect_rc 1 "check of a bad board list"
grep -q '^boards.ini:3: .*gap' "$work/out" || fail "check: the gap is not named with its line: $out"
cp "$work/boards.ini" "$fresh/boards.ini"
run check --state "$fresh"
expect_rc 0 "check of a seeded state"
printf '[interface]\ntype = 0x1\nserial = 0x100000000\n' >"$fresh/data/bad.iid"
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n"a"=nonsense\n' >>"$fresh/registry.reg"
run check --state "$fresh"
expect_rc 1 "check of a bad interface file and hive"
grep -q '^data/bad.iid:1: ' "$work/out" || fail "check: the bad interface file is not named: $out"
hive_line=$(grep -n '^REGEDIT4' "$fresh/registry.reg" | tail -n 1 | cut -d: -f1)  # a second header
grep -q "^registry.reg:$hive_line: does not parse" "$work/out" || fail "check: the bad hive is not named with its line: $out"

# A registry that cannot be used stops refresh (a dry run too) and registry
# before the module runs: exit 4, one line naming the file (and the line),
# nothing printed, no board renamed and no file of the state changed.
damaged=$work/damaged
run reset --state "$damaged"
run refresh --quiet --state "$damaged"
expect_rc 0 "refresh before the registry is damaged"
while IFS="|" read -r row file mention; do
  cp -r "$damaged" "$work/undamaged"
  case $row in
    "a line that does not parse") printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n"a"=nonsense\n' >>"$damaged/$file" ;;
    "a hive past the size limit") truncate -s 17M "$damaged/$file" ;;
    "a FIFO"*) rm -f "$damaged/$file" && mkfifo "$damaged/$file" ;;
    "a folder"*) rm -f "$damaged/$file" && mkdir "$damaged/$file" ;;
    "a link"*) rm -f "$damaged/$file" && ln -s "$work/nowhere" "$damaged/$file" ;;
  esac
  sums_before=$(tree_sums "$damaged")
  for command in "refresh" "refresh --dry-run" "registry"; do
    # shellcheck disable=SC2086
    timeout 30 "$bin" $command --state "$damaged" >"$work/out" 2>"$work/err"
    rc=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
    expect_rc 4 "$command with $row at $file"
    expect_err_line "$file" "$command with $row at $file"
    grep -qE -- "$mention" "$work/err" || fail "$command with $row at $file: the line does not say $mention: $err"
    [ -z "$out" ] || fail "$command with $row at $file printed: $out"
  done
  [ "$(tree_sums "$damaged")" = "$sums_before" ] || fail "a refresh with $row at $file changed the state folder"
  rm -rf "$damaged"
  mv "$work/undamaged" "$damaged"
done <<'ROWS'
a line that does not parse|registry.reg|registry\.reg:[0-9]+: does not parse
a hive past the size limit|registry.reg|over the limit of 16 MiB
a FIFO at the hive|registry.reg|not a regular file
a FIFO at the log|registry.reg.log|not a regular file
a folder at the lock|registry.reg.lock|not a regular file
a link at the log|registry.reg.log|symbolic link; not followed
a link at the hive|registry.reg|symbolic link; not followed
ROWS

# Input files past 16 MiB are refused with a line naming them, before the
# module is loaded (check reads no camera file).
for file in boards.ini data/img0.iid data/area-scan.icd; do
  cp "$damaged/$file" "$work/kept-input"
  truncate -s 17M "$damaged/$file"
  commands="refresh check"
  [ "$file" != data/area-scan.icd ] || commands=refresh
  for command in $commands; do
    run "$command" --state "$damaged"
    expect_rc 4 "$command with a $file of 17 MiB"
    expect_err_line "$file is 17825792 bytes, over the limit of 16 MiB" "$command with a $file of 17 MiB"
  done
  cp "$work/kept-input" "$damaged/$file"
done

# What registry prints, reset --from imports unchanged.
run registry --state "$state"
cp "$work/out" "$work/registry.first"
mkdir "$work/machine"
cp -r "$state/boards.ini" "$state/data" "$work/machine/"
cp "$work/registry.first" "$work/machine/registry.reg"
run reset --state "$work/again" --from "$work/machine"
expect_rc 0 "reset --from what registry printed"
run registry --state "$work/again"
[ "$out" = "$(cat "$work/registry.first")" ] || fail "registry of a reset from registry's own output differs: $out"
[ "$(grep -c '^REGEDIT4' "$work/registry.first")" -eq 1 ] || fail "registry: not one document"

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
