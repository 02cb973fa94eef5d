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
# A command run as a user without the superuser's right to read any file,
# so that a file of mode 000 is unreadable to it as to anyone else.
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv "--bounding-set=-dac_override,-dac_read_search")

# Usage errors: usage on stderr, nothing on stdout, exit 2.
for args in "" "frobnicate" "show --colour" "show --state" "reset --json" "refresh --json --quiet" "show -- --json" "refresh --fail Commit" "show refresh"; do
  # shellcheck disable=SC2086
  run $args
  expect_rc 2 "consolux $args"
  grep -q '^usage: consolux' "$work/err" || fail "consolux $args: no usage on stderr"
  [ -z "$out" ] || fail "consolux $args: wrote to stdout"
done
# The table of refused command lines: exit 2, nothing on stdout, the first
# stderr line naming the mistake (with a near miss's hint), then the usage.
while IFS='|' read -r args line; do
  case $args in '#'*) continue ;; esac
  # shellcheck disable=SC2086
  run $args
  expect_rc 2 "consolux $args"
  [ -z "$out" ] || fail "consolux $args: wrote to stdout"
  [ "$(head -n 1 "$work/err")" = "$line" ] || fail "consolux $args: the error is not \"$line\": $err"
  sed -n 2p "$work/err" | grep -q '^usage: consolux' || fail "consolux $args: no usage after the error line: $err"
done <"$source/tests/consolux/usage_rows.txt"

# help as git help: "help" is --help, "help COMMAND" is COMMAND --help.
run --help
cp "$work/out" "$work/help.top"
run help
expect_rc 0 "help"
cmp -s "$work/out" "$work/help.top" || fail "help is not --help: $out"
for command in refresh show check reset registry; do
  run "$command" --help
  cp "$work/out" "$work/help.$command"
  run help "$command"
  expect_rc 0 "help $command"
  cmp -s "$work/out" "$work/help.$command" || fail "help $command is not $command --help: $out"
  grep -q "^usage: consolux $command" "$work/out" || fail "help $command: not its usage: $out"
done
# Where each document's fields are described, in words the binary carries.
for row in refresh:consolux-refresh show:consolux-database check:consolux-check registry:consolux-registry; do
  grep -qF -- "--json prints the document ${row#*:} version" "$work/help.${row%%:*}" &&
    grep -qF "man page consolux(1), section JSON DOCUMENTS" "$work/help.${row%%:*}" ||
    fail "${row%%:*} --help does not say where ${row#*:} is described"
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
# A --module that names a folder, or a file with a separator after it.
for module in "$work" "$build/ktPIXOe.kre/"; do
  run refresh --state "$state" --module "$module"
  expect_rc 4 "refresh with --module $module"
  expect_err_line "$module names a folder" "refresh with --module $module"
done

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
# A dry run copies only what a refresh reads: files it does not read (here
# ones it could not even open) stay out of the copy.
touch "$fresh/backup.img" "$fresh/data/notes.txt"
truncate -s 1G "$fresh/backup.img"
chmod 000 "$fresh/backup.img" "$fresh/data/notes.txt"
timeout 30 "${as_user[@]}" "$bin" refresh --state "$fresh" --dry-run --quiet >"$work/out" 2>"$work/err"
rc=$?
err=$(cat "$work/err")
expect_rc 0 "refresh --dry-run beside files a refresh does not read"
rm -f "$fresh/backup.img" "$fresh/data/notes.txt"
# A dry run waits for the hive's lock as a refresh does: at most
# KRU_REGISTRY_LOCK_WAIT_MS, saying so, then exit 4 with the lock named.
run refresh --state "$fresh" --quiet
flock -o "$fresh/registry.reg.lock" sleep 20 &
holder=$!
sleep 0.3
KRU_REGISTRY_LOCK_WAIT_MS=300 timeout 15 "$bin" refresh --state "$fresh" --dry-run >"$work/out" 2>"$work/err"
rc=$?
err=$(cat "$work/err")
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
expect_rc 4 "refresh --dry-run while another process holds the hive's lock"
grep -qF "consolux: waiting for the hive's lock $fresh/registry.reg.lock" "$work/err" &&
  grep -qF "registry.reg.lock: held by another process; gave up after 300 ms" "$work/err" ||
  fail "refresh --dry-run while the hive's lock is held: not the wait and the lock named: $err"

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
  as=()
  case $row in
    "an unreadable"*)
      [ -e "$damaged/$file" ] || printf 'REGEDIT4\n; log 0000000000000000\n\n' >"$damaged/$file"
      chmod 000 "$damaged/$file"
      as=("${as_user[@]}")
      ;;
    "a line that does not parse") printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n"a"=nonsense\n' >>"$damaged/$file" ;;
    "a hive past the size limit") truncate -s 17M "$damaged/$file" ;;
    "a FIFO"*) rm -f "$damaged/$file" && mkfifo "$damaged/$file" ;;
    "a folder"*) rm -f "$damaged/$file" && mkdir "$damaged/$file" ;;
    "a link"*) rm -f "$damaged/$file" && ln -s "$work/nowhere" "$damaged/$file" ;;
  esac
  sums_before=$(tree_sums "$damaged")
  for command in "refresh" "refresh --dry-run" "registry"; do
    # shellcheck disable=SC2086
    timeout 30 "${as[@]}" "$bin" $command --state "$damaged" >"$work/out" 2>"$work/err"
    rc=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
    expect_rc 4 "$command with $row at $file"
    expect_err_line "$file" "$command with $row at $file"
    grep -qE -- "$mention" "$work/err" || fail "$command with $row at $file: the line does not say $mention: $err"
    [ -z "$out" ] || fail "$command with $row at $file printed: $out"
  done
  # check names the same file, as a problem found.
  timeout 30 "${as[@]}" "$bin" check --state "$damaged" >"$work/out" 2>"$work/err"
  rc=$?
  expect_rc 1 "check with $row at $file"
  grep -qE -- "$mention" "$work/out" || fail "check with $row at $file does not say $mention: $(cat "$work/out")"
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
an unreadable hive|registry.reg|registry\.reg: cannot be read: Permission denied
an unreadable log|registry.reg.log|registry\.reg\.log: cannot be read: Permission denied
ROWS

# Input files past 16 MiB are refused with a line naming them, before the
# module is loaded; check reads them as the refresh does.
for file in boards.ini data/img0.iid data/area-scan.icd; do
  cp "$damaged/$file" "$work/kept-input"
  truncate -s 17M "$damaged/$file"
  for command in refresh check; do
    run "$command" --state "$damaged"
    expect_rc 4 "$command with a $file of 17 MiB"
    expect_err_line "$file is 17825792 bytes, over the limit of 16 MiB" "$command with a $file of 17 MiB"
  done
  cp "$work/kept-input" "$damaged/$file"
done
# A database document past 16 MiB and within the host's 64 MiB: show and
# check read it alike.
cp "$damaged/database.json" "$work/kept-input"
head -c 17825792 /dev/zero | tr '\0' ' ' >>"$damaged/database.json"
run show --state "$damaged"
expect_rc 0 "show of a database document of 17 MiB"
run check --state "$damaged"
expect_rc 0 "check of a database document of 17 MiB"
cp "$work/kept-input" "$damaged/database.json"

# check's three exit codes: 0 no problem, 1 problems found (above), 4 a
# state folder it cannot read.
# A state lock another user made (mode 0644, this user may only read it):
# the commands that only read still run.
if [ "$(id -u)" -eq 0 ]; then
  others=$work/others
  cp -r "$state" "$others"
  chown 65534 "$others/consolux.lock" && chmod 0644 "$others/consolux.lock"
  for command in check show registry; do
    timeout 30 "${as_user[@]}" "$bin" "$command" --state "$others" >"$work/out" 2>"$work/err"
    rc=$?
    err=$(cat "$work/err")
    expect_rc 0 "$command with another user's state lock"
  done
  rm -rf "$others"
fi

run check --state "$state"
expect_rc 0 "check of a refreshed state"
[ "$out" = "check: no problems" ] || fail "check of a refreshed state: $out"
run check --state "$work/absent"
expect_rc 4 "check of a missing state folder"
expect_err_line "$work/absent" "check of a missing state folder"
run check --json --state "$work/project"
expect_rc 4 "check of a folder that is not a state folder"
[ -z "$out" ] || fail "check that could not read the folder printed a document: $out"
# Every problem as file:line: message, the database document's too, with no
# parser's own text in it.
printf '{"format": "consolux-configuration",\n "version": 1,\n "objects": [\n' >"$fresh/database.json"
run check --state "$fresh"
expect_rc 1 "check of a torn database document"
grep -q '^database.json:4: is not JSON: ' "$work/out" || fail "check: the torn document is not named at its line: $out"
printf '{"format": "consolux-configuration",\n "version": 1,\n "objects": [\n  {"number": 1},\n  {"number": 2}\n ]\n}\n' >"$fresh/database.json"
run check --json --state "$fresh"
expect_rc 1 "check --json of a refused database document"
jq -e '.format == "consolux-check" and .version == 1
       and ([.problems[] | select(.file == "database.json")] ==
            [{"file": "database.json", "line": 4, "code": "database-refused",
              "message": "would be refused: object 1 has no \"id\""}])
       and ([.problems[] | select(.file == "data/bad.iid") | .line] == [1])' "$work/out" >/dev/null ||
  fail "check --json: not each problem with its file, line, code and message: $out"
if grep -q 'json.exception' "$work/out"; then fail "check names the JSON library's exception: $out"; fi
rm "$fresh/database.json" "$fresh/data/bad.iid"

# doc_section FORMAT: the section of docs/json.md of that document.
doc_section() { awk -v format="\"format\": \"$1\"" '/^## /{on = index($0, format) > 0} on' "$source/docs/json.md"; }
# json_against_doc FORMAT FILE: every key the document has is in its section
# of docs/json.md, and every field the section's tables name is in the document.
json_against_doc() {
  local section key
  section=$(doc_section "$1")
  [ -n "$section" ] || { fail "docs/json.md has no section for $1"; return; }
  for key in $(jq -r '[.. | objects | keys[]] | unique | .[]' "$2"); do
    grep -qF -e "\`$key\`" -e "\"$key\"" <<<"$section" || fail "$1: docs/json.md does not describe the field $key"
  done
  for key in $(sed -n 's/^| \(`[^|]*\) |.*/\1/p' <<<"$section" | grep -o '`[^`]*`' | tr -d '`' | tr '.' '\n' | sort -u); do
    jq -e --arg key "$key" '[.. | objects | keys[]] | index($key) != null' "$2" >/dev/null ||
      fail "$1: the field $key of docs/json.md is not in the document"
  done
}
run reset --state "$fresh"
printf '[board0]\nserial = 0x1\n[board2]\nserial = 0x2\n' >"$fresh/boards.ini"
run check --json --state "$fresh"
expect_rc 1 "check --json of a bad board list"
jq -e '.problems[0] == {"file": "boards.ini", "line": 3, "code": "board-gap",
                        "message": "[board2] follows a gap: [board1] is missing"}' "$work/out" >/dev/null ||
  fail "check --json of a bad board list: $out"
json_against_doc consolux-check "$work/out"
run reset --state "$fresh"

# registry --json: the keys registry prints, values typed, numbers as numbers.
run registry --json --state "$state"
expect_rc 0 "registry --json"
jq -e '.format == "consolux-registry" and .version == 1
       and (.keys | map(.path) | index("HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface") != null)
       and ([.keys[].values[] | select(.name == "RunResourceExperts")] == [{"name": "RunResourceExperts", "type": "REG_DWORD", "data": 1}])
       and ([.keys[].values[] | select(.name == "sn a1b2c3")] == [{"name": "sn a1b2c3", "type": "REG_SZ", "data": "img0"}])' \
  "$work/out" >/dev/null || fail "registry --json: not the keys and typed values of registry: $out"
json_against_doc consolux-registry "$work/out"
run registry --state "$state"
[ "$(grep -c '^\[' "$work/out")" -eq "$("$bin" registry --json --state "$state" | jq '.keys | length')" ] ||
  fail "registry --json does not hold the keys registry prints"
run show --json --state "$state"
json_against_doc consolux-database "$work/out"

# Every form of a dry run says that it was one; --brief and --serial on the
# demo machine.
dry="(dry run: the state folder was left as it was)"
tree_sums "$fresh" >"$work/sums.before"
run refresh --state "$fresh" --dry-run --quiet
[ "$out" = "Refresh: S_OK $dry" ] || fail "refresh --dry-run --quiet: $out"
run refresh --state "$fresh" --dry-run
[ "$(head -n 1 "$work/out")" = "Dry run: on a copy of the state folder, which is left as it was" ] &&
  [ "$(tail -n 1 "$work/out")" = "Refresh: S_OK $dry" ] || fail "refresh --dry-run: the report does not say so: $out"
run refresh --state "$fresh" --dry-run --json
json_against_doc consolux-refresh "$work/out"
jq -e '.dryRun' "$work/out" >/dev/null || fail "refresh --dry-run --json: dryRun is not true"
run refresh --state "$fresh" --dry-run --brief
expect_rc 0 "refresh --dry-run --brief"
cat >"$work/brief.expected" <<EXPECTED
Dry run: on a copy of the state folder, which is left as it was
Boards: 4, in the module's order
  serial 0x00A1B2C3 (10597059)  PIXO PCI-2410  interface img0.iid  name stored
  serial 0x00C0FFEE (12648430)  PIXO PCI-2250  interface img1  name new
  serial 0x00D1E2F3 (13755123)  PIXO PCI-2211  interface img2  name new
  serial 0x00E0E0E0 (14737632)  Unknown  interface img3  name new
Registry map: 3 added, 1 removed, 0 changed
Host flag RunResourceExperts: 0 -> 1
pixoconf.ini: written (new)
Interface files: 1 saved (img0.iid), 0 removed
Database objects: none removed, 15 (numbers 1 to 15: 4 interface, 4 hardware, 7 channel) added
Database document: written
Refresh: S_OK $dry
EXPECTED
diff -u "$work/brief.expected" "$work/out" || fail "refresh --brief of the demo machine is not as above"
# The same board given in hexadecimal and in decimal.
for serial in 0x00C0FFEE 12648430; do
  run refresh --state "$fresh" --dry-run --brief --serial "$serial"
  expect_rc 0 "refresh --brief --serial $serial"
  [ "$(grep -c '^  serial' "$work/out")" -eq 1 ] && grep -q '^  serial 0x00C0FFEE .* interface img1  name new$' "$work/out" ||
    fail "refresh --brief --serial $serial: not that board alone: $out"
  grep -qx 'Registry map: 1 added, 0 removed, 0 changed' "$work/out" || fail "refresh --serial $serial: not its map entry alone: $out"
done
run refresh --state "$fresh" --dry-run --json --serial 0xA1B2C3
jq -e '.serialNumberFilter == 10597059 and ([.boards[].serialNumber] == [10597059]) and .boardsEntered == 4
       and ([.changes.files.saved[].name] == ["img0.iid"])
       and ([.changes.database.added[].type] | sort == ["channel", "channel", "channel", "channel", "hardware", "interface"])' \
  "$work/out" >/dev/null || fail "refresh --json --serial: not the one board: $out"
tree_sums "$fresh" >"$work/sums.after"
cmp -s "$work/sums.before" "$work/sums.after" || fail "a dry run in one of its forms changed the state folder"
run show --state "$state" --serial 0x00A1B2C3
expect_rc 0 "show --serial"
[ "$(head -n 1 "$work/out")" = "Interfaces: 1 of 4, limited to serial 0x00A1B2C3" ] && grep -q 'PIXO PCI-2410 : img0' "$work/out" ||
  fail "show --serial: not the one board: $out"
run show --json --state "$state" --serial 1
jq -e '.serialNumberFilter == 1 and .interfaces == []' "$work/out" >/dev/null || fail "show --json --serial of no board: $out"

. "$source/tests/support/board_machine.sh"
# machine_of_boards COUNT FOLDER: a machine of COUNT one-channel boards
# (serial numbers 0x1000 and up) with the demo's registry and data.
machine_of_boards() {
  mkdir -p "$2"
  cp -r "$source/demo/data" "$source/demo/registry.reg" "$2/"
  board_list "$1" >"$2/boards.ini"
}
# 50 boards: --brief is a line a board and a line a kind of change; --serial
# picks one of them.
machine_of_boards 50 "$work/machine50"
run reset --state "$work/state50" --from "$work/machine50"
run refresh --state "$work/state50" --brief
expect_rc 0 "refresh --brief of 50 boards"
[ "$(wc -l <"$work/out")" -eq 58 ] && [ "$(grep -c '^  serial' "$work/out")" -eq 50 ] ||
  fail "refresh --brief of 50 boards: not 50 board lines and 8 others: $out"
grep -qx "Boards: 50, in the module's order" "$work/out" || fail "refresh --brief of 50 boards: $out"
run refresh --state "$work/state50" --serial 0x1031
expect_rc 0 "refresh --serial of 50 boards"
grep -q "^Boards: 1 of 50 entered, limited to serial 0x00001031" "$work/out" &&
  [ "$(grep -c '^  serial' "$work/out")" -eq 1 ] && grep -q '^  serial 0x00001031 (4145) .* interface img49$' "$work/out" ||
  fail "refresh --serial of the last of 50 boards: $out"
run show --state "$work/state50" --serial 4096
[ "$(head -n 1 "$work/out")" = "Interfaces: 1 of 50, limited to serial 0x00001000" ] || fail "show --serial of 50 boards: $out"
run check --state "$work/state50"
expect_rc 0 "check of 50 boards"

# 60 boards: the module enters 50 and skips pruning; the report, the JSON
# and check say so.
machine_of_boards 60 "$work/machine60"
run reset --state "$work/state60" --from "$work/machine60"
run check --json --state "$work/state60"
expect_rc 1 "check of 60 boards"
board50=$(grep -n '^\[board50\]' "$work/machine60/boards.ini" | cut -d: -f1)
jq -e --argjson line "$board50" '.problems == [{"file": "boards.ini", "line": $line, "code": "boards-over-limit",
  "message": "60 boards installed, the module enters 50: the boards from [board50] on get no object, and pruning of the registry map is skipped"}]' \
  "$work/out" >/dev/null || fail "check of 60 boards does not name the limit: $out"
run refresh --state "$work/state60" --dry-run --json
jq -e '.boardsInstalled == 60 and .boardsEntered == 50 and .pruningSkipped and (.boards | length == 50)
       and (.changes.registry.removed == [])' "$work/out" >/dev/null || fail "refresh --json of 60 boards: $out"
for form in "" --brief; do
  # shellcheck disable=SC2086
  run refresh --state "$work/state60" --dry-run $form
  grep -qx "Boards: 50 entered of 60 installed (the module enters at most 50; pruning of the registry map was skipped), in the module's order" \
    "$work/out" || fail "refresh $form of 60 boards does not say so: $(head -n 3 "$work/out")"
done
run refresh --state "$work/state60" --quiet
run registry --json --state "$work/state60"
jq -e '[.keys[].values[] | select(.name == "sn 5a5a01")] | length == 1' "$work/out" >/dev/null ||
  fail "60 boards: the entry of the board that is gone was pruned"

# reset is all or nothing: a machine with a file that cannot be copied
# leaves the refreshed state as it was (exit 4, the file named), and a reset
# killed at any point leaves the old machine or the new one whole, as the
# next command finds it.
state_sums() {
  (cd "$1" && find . \( -name consolux.lock -o -name 'registry.reg.lock' -o -name 'registry.reg.mutex.*' \) -prune -o \
    -type f -print0 | sort -z | xargs -0 sha256sum)
}
old_sums=$(state_sums "$work/state60")
if [ "$(id -u)" -eq 0 ]; then
  cp -r "$work/machine50" "$work/unreadable"
  chmod 000 "$work/unreadable/data/img3.iid"
  timeout 30 "${as_user[@]}" "$bin" reset --state "$work/state60" --from "$work/unreadable" >"$work/out" 2>"$work/err"
  rc=$?
  err=$(cat "$work/err")
  expect_rc 4 "reset from a machine with an unreadable data file"
  expect_err_line "img3.iid" "reset from a machine with an unreadable data file"
  [ "$(state_sums "$work/state60")" = "$old_sums" ] || fail "a reset that failed changed the state folder"
  for left in "$work/state60"/consolux-reset.*; do
    [ ! -e "$left" ] || fail "a reset that failed left $left"
  done
fi
run reset --state "$work/state50again" --from "$work/machine50"
new_sums=$(state_sums "$work/state50again")
for delay in 0.002 0.01 0.02 0.04 0.08 0.15; do
  cp -r "$work/state60" "$work/killed"
  "$bin" reset --state "$work/killed" --from "$work/machine50" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  run show --state "$work/killed"
  sums=$(state_sums "$work/killed")
  [ "$sums" = "$old_sums" ] || [ "$sums" = "$new_sums" ] ||
    fail "reset killed after $delay s left neither machine whole: $(ls -A "$work/killed")"
  rm -rf "$work/killed"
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

# The man page is the help text: every command and option of help --all,
# and each option's words, are in consolux.1, with the JSON documents'
# fields under JSON DOCUMENTS.
man=$build/consolux.1
[ -f "$man" ] || fail "no man page $man"
"$bin" help --all >"$work/help.all"
roff_text() { sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\(aq/'"'"'/g' -e 's/^\.[A-Z][A-Z]* *//' "$1" | tr -s ' \n' '  '; }
roff_text "$man" >"$work/man.txt"
for word in $(grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' "$work/help.all" | tr -d ' ,' | sort -u) refresh show check reset registry; do
  grep -qF -- "$word" "$work/man.txt" || fail "the man page lacks $word of --help"
done
grep -E '^  -' "$work/help.all" | sed -E 's/^ *[^ ]+( [^ ]+)? {2,}//' | grep -v '^ *-' | while read -r first second third fourth _; do
  grep -qF -- "$first $second $third $fourth" "$work/man.txt" || echo "the man page lacks \"$first $second $third $fourth\" of --help"
done >"$work/man.missing"
[ ! -s "$work/man.missing" ] || fail "$(cat "$work/man.missing")"
grep -q '^\.SH "JSON DOCUMENTS"' "$man" || fail "the man page has no JSON DOCUMENTS section"
for field in serialNumber boardsInstalled pruningSkipped serialNumberFilter problems code keys consolux-check consolux-registry; do
  grep -qF -- "$field" "$work/man.txt" || fail "the man page's JSON DOCUMENTS lack $field"
done

# Bash completion: the commands, each command's options as its help gives
# them, state folders (marked ones first) after --state.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _consolux 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}"
}
# shellcheck disable=SC1091
source "$source/explorer/consolux/consolux.bash"
[ "$(complete_words consolux re | sort | tr '\n' ' ')" = "refresh registry reset " ] ||
  fail "completion of re: $(complete_words consolux re)"
[ "$(complete_words consolux help ch | tr '\n' ' ')" = "check " ] || fail "completion of help ch"
for command in refresh show check reset registry; do
  "$bin" help "$command" | grep -oE '^  (-h,)?--[a-z-]+' | sed 's/.*,//; s/^ *//' | sort >"$work/options.help"
  complete_words consolux --state "$state" "$command" -- | sort >"$work/options.completed"
  cmp -s "$work/options.help" "$work/options.completed" ||
    fail "completion of $command's options is not its help's: $(diff "$work/options.help" "$work/options.completed" | tr '\n' ' ')"
done
mkdir -p "$work/folders/aaa" "$work/folders/zzz"
: >"$work/folders/zzz/consolux-state"
[ "$(complete_words consolux show --state "$work/folders/" | tr '\n' ' ')" = "$work/folders/zzz $work/folders/aaa " ] ||
  fail "completion of --state: not the folders, the state folder first: $(complete_words consolux show --state "$work/folders/")"

# Installed: consolux with what it loads beside it, a link in bin, the man
# page and the completion; without --state it uses state/ beside itself,
# seeded from demo/ there on first use.
cmake --install "$build" --component consolux --prefix "$work/install" >/dev/null || fail "the install rules failed"
for file in bin/consolux share/man/man1/consolux.1 share/bash-completion/completions/consolux; do
  [ -e "$work/install/$file" ] || fail "install: no $file"
done
cmp -s "$work/install/share/man/man1/consolux.1" "$man" || fail "install: not the built man page"
bin=$work/install/bin/consolux
beside=$(dirname "$(readlink -f "$bin")")
run --version
expect_rc 0 "--version of the installed consolux"
[ "$(sed -n 2p "$work/out")" = "module ktPIXOe.kre $version ($beside/ktPIXOe.kre)" ] || fail "installed --version: $out"
# A module whose version data differs: --version says so.
other=$(tr '0-9' '1-90' <<<"$version")
printf 'ktPIXOe.kre %s\0' "$other" >"$work/version.section"
objcopy --update-section .kru_version="$work/version.section" "$beside/ktPIXOe.kre" "$work/other.kre"
run --version --module "$work/other.kre"
expect_rc 0 "--version of another module"
[ "$out" = "consolux $version
module other.kre $other ($work/other.kre)
the module's version $other differs from consolux's $version" ] || fail "--version of a module of another version: $out"
run refresh
expect_rc 0 "refresh in the default state"
[ -f "$beside/state/database.json" ] || fail "default state: no document beside the binary"
run show
grep -q '^Interfaces: 4$' "$work/out" || fail "default state: show does not see the refresh: $out"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "consolux command line: all checks passed"
