#!/usr/bin/env bash
# Runs the same machines with the native consolux and with consolux.exe
# under Wine, two refreshes each, and compares after each refresh what the
# two made of them: the database tree (without object ids), the registry
# map and host flag (also as registry --json), check --json, pixoconf.ini,
# the interface files and the debug lines, and before the first the dry
# run's JSON and brief reports; on the second machine also a third refresh
# with host faults. First the command line itself on both targets.
#
# usage: run.sh NATIVE_BUILD WIN32_BUILD SOURCE_DIR
# Exits 77 (skipped) when the win32 build is not there.
set -euo pipefail
native=$1
win32=$2
source=$3

if [ ! -f "$win32/consolux.exe" ] || [ ! -f "$win32/ktPIXOe.kre" ]; then
  echo "side_by_side: SKIPPED: no win32 build with consolux.exe and ktPIXOe.kre in $win32" \
       "(cmake --preset win32 && cmake --build --preset win32)"
  exit 77
fi
command -v wine >/dev/null || { echo "side_by_side: wine is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A prefix of its own, so that nothing else using Wine shares its registry
# or its C:\windows while the test runs.
export WINEPREFIX="$native/side_by_side/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"
# One wineserver for every Wine run below (each would start its own and
# Wine's processes again), ended when the test ends.
wineserver -p120 </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
fi
wine_windows="$WINEPREFIX/drive_c/windows"

# consolux TARGET ARGS...: the target's consolux; Wine's console writes
# line ends as CR LF, which are not the module's.
consolux() {
  local target=$1
  shift
  if [ "$target" = native ]; then
    "$native/consolux" "$@"
  else
    wine "$win32/consolux.exe" "$@" | tr -d '\r'
    return "${PIPESTATUS[0]}"
  fi
}
# The state folder and machine folder as each target names them.
state_of() { if [ "$1" = native ]; then echo "$work/$1/state"; else echo "Z:$work/$1/state"; fi; }
machine_of() { if [ "$1" = native ]; then echo "$2"; else echo "Z:$2"; fi; }

failed=0
# snapshot TARGET DEST: what the target's last refresh left.
snapshot() {
  local target=$1 dest=$2 state
  state=$(state_of "$target")
  mkdir -p "$dest"
  consolux "$target" show --json --state "$state" | sed '/"id": /d' >"$dest/database.json"
  consolux "$target" registry --state "$state" >"$dest/registry.reg"
  consolux "$target" registry --json --state "$state" >"$dest/registry.json"
  consolux "$target" check --json --state "$state" >"$dest/check.json" || true
  local windows="$work/native/state/windows"
  [ "$target" = native ] || windows=$wine_windows
  if [ -f "$windows/pixoconf.ini" ]; then
    cp "$windows/pixoconf.ini" "$dest/pixoconf.ini"
  else
    echo "(no pixoconf.ini)" >"$dest/pixoconf.ini"
  fi
  cp -r "$work/$target/state/data" "$dest/data"
}

# expect FILE TEXT: a guard against two targets agreeing on nothing at all.
expect() {
  if ! grep -qF -- "$2" "$1"; then
    echo "side_by_side: $1 lacks \"$2\""
    failed=1
  fi
}

# The command line itself: the version (consolux's and the module's, each
# read from its own build; the module's path is the target's), the help, the
# refused command lines of the command-line test with their error lines,
# check's exit codes and the dry run's forms are the same on both targets.
# errors TARGET ARGS...: the exit status and the first stderr line.
errors() {
  local target=$1 rc=0
  shift
  consolux "$target" "$@" >/dev/null 2>"$work/err" || rc=$?
  echo "exit $rc: $(head -n 1 "$work/err" | tr -d '\r')"
}
for target in native wine; do
  cli="$work/out/cli/$target"
  mkdir -p "$cli" "$work/$target"
  consolux "$target" --version | sed 's/ (.*)$//' >"$cli/version.txt"
  consolux "$target" refresh --help >"$cli/refresh-help.txt"
  consolux "$target" help --all >"$cli/help-all.txt"
  while IFS='|' read -r args _; do
    case $args in '#'*) continue ;; esac
    # shellcheck disable=SC2086
    echo "$args: $(errors "$target" $args)"
  done <"$source/tests/consolux/usage_rows.txt" >"$cli/usage-errors.txt"
  state=$(state_of "$target")-cli
  consolux "$target" reset --state "$state" --from "$(machine_of "$target" "$source/demo")" >/dev/null
  {
    echo "check of a seeded state: $(errors "$target" check --state "$state")"
    printf '[board0]\nserial = 0x1\n[board2]\nserial = 0x2\n' >"$work/$target/state-cli/boards.ini"
    echo "check of a bad board list: $(errors "$target" check --state "$state")"
    echo "check of a missing state folder: exit $(consolux "$target" check --state "$state-absent" >/dev/null 2>&1; echo $?)"
  } >"$cli/check.txt"
  consolux "$target" reset --state "$state" --from "$(machine_of "$target" "$source/demo")" >/dev/null
  for form in --quiet --brief --json; do
    consolux "$target" refresh --dry-run "$form" --state "$state" >"$cli/dry-run$form.txt"
  done
done
expect "$work/out/cli/native/version.txt" "consolux "
expect "$work/out/cli/native/version.txt" "module ktPIXOe.kre "
expect "$work/out/cli/native/usage-errors.txt" "refrsh: exit 2: consolux: unknown command refrsh (did you mean refresh?)"
expect "$work/out/cli/native/check.txt" "check of a bad board list: exit 1"
expect "$work/out/cli/native/check.txt" "check of a missing state folder: exit 4"
expect "$work/out/cli/native/dry-run--quiet.txt" "(dry run: the state folder was left as it was)"
if ! (cd "$work/out/cli" && diff -ru native wine); then
  echo "side_by_side: the command line differs between native and Wine (above)"
  failed=1
fi

for machine in demo machine2; do
  folder="$source/demo"
  [ "$machine" = demo ] || folder="$source/tests/side_by_side/$machine"
  for target in native wine; do
    mkdir -p "$work/$target"
    consolux "$target" reset --state "$(state_of "$target")" --from "$(machine_of "$target" "$folder")" >/dev/null
  done
  # On the second machine a third refresh runs with host faults: a failing
  # channel property and a failing closing commit, which leaves the
  # document as the second refresh wrote it.
  passes="1 2"
  [ "$machine" = demo ] || passes="1 2 3"
  for pass in $passes; do
    faults=()
    result="Refresh: S_OK"
    if [ "$pass" = 3 ]; then
      faults=(--fail IkruObject::SetU32@7=0x80004005 --fail IkruConfiguration::Commit@1=0x80004005)
      result="Refresh: E_FAIL (0x80004005)"
    fi
    for target in native wine; do
      out="$work/out/$target/$machine-refresh$pass"
      mkdir -p "$out"
      if [ "$pass" = 1 ]; then
        # The same refresh on a copy first: its JSON report, and nothing of
        # the state folder changed.
        sums_before=$(cd "$work/$target/state" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
        consolux "$target" refresh --dry-run --json --state "$(state_of "$target")" >"$out/dry-run.json" 2>&1 || true
        consolux "$target" refresh --dry-run --brief --state "$(state_of "$target")" >"$out/dry-run-brief.txt" 2>&1 || true
        sums_after=$(cd "$work/$target/state" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
        if [ "$sums_before" != "$sums_after" ]; then
          echo "side_by_side: $machine: refresh --dry-run on $target changed the state folder"
          failed=1
        fi
      fi
      rc=0
      consolux "$target" refresh --state "$(state_of "$target")" "${faults[@]}" >"$out/debug.txt" 2>"$out/stderr.txt" || rc=$?
      echo "exit $rc" >>"$out/debug.txt"
      snapshot "$target" "$out/after"
    done
    native_out="$work/out/native/$machine-refresh$pass"
    expect "$native_out/debug.txt" "PIXO KORU: Synchronizing to current config."
    expect "$native_out/debug.txt" "$result"
    expect "$native_out/after/database.json" '"channels"'
    if ! (cd "$work/out" && diff -ru "native/$machine-refresh$pass" "wine/$machine-refresh$pass"); then
      echo "side_by_side: $machine, refresh $pass: native and Wine differ (above)"
      failed=1
    else
      echo "side_by_side: $machine, refresh $pass: the same on both targets"
    fi
  done
done

# Two state folders keep their own registry under Wine as natively: the
# demo machine's registry does not show the second machine's entries.
for target in native wine; do
  for machine in demo machine2; do
    folder="$source/demo"
    [ "$machine" = demo ] || folder="$source/tests/side_by_side/$machine"
    state="$(state_of "$target")-$machine"
    consolux "$target" reset --state "$state" --from "$(machine_of "$target" "$folder")" >/dev/null
    consolux "$target" refresh --quiet --state "$state" >/dev/null
  done
  consolux "$target" registry --state "$(state_of "$target")-demo" >"$work/out/$target-demo-registry.reg"
done
if ! diff -u "$work/out/native-demo-registry.reg" "$work/out/wine-demo-registry.reg"; then
  echo "side_by_side: the demo machine's registry differs once a second state folder was refreshed (above)"
  failed=1
else
  echo "side_by_side: each state folder keeps its own registry on both targets"
fi

# Two consolux.exe refreshes started together in one prefix on two state
# folders of 20 boards each: the second waits for the first (a line says
# so), and each folder's registry.reg and pixoconf.ini hold its own 20
# boards and none of the other's.
for m in 2 3; do
  folder=$work/twenty-$m
  mkdir -p "$folder/data"
  for i in $(seq 0 19); do
    printf '[board%d]\nserial = 0x%x\npciid = 0xA0021E6D\nrevision = 1\n' "$i" $((0x${m}000 + i))
  done >"$folder/boards.ini"
  cp "$source/demo/registry.reg" "$folder/registry.reg"
  consolux wine reset --state "Z:$work/wine/twenty-$m" --from "Z:$folder" >/dev/null
done
pids=
for m in 2 3; do
  wine "$win32/consolux.exe" refresh --quiet --state "Z:$work/wine/twenty-$m" >"$work/out/twenty-$m.txt" 2>&1 &
  pids="$pids $!"
done
for pid in $pids; do wait "$pid" || { echo "side_by_side: a refresh of two at once in one prefix failed"; failed=1; }; done
for m in 2 3; do
  other=$((5 - m))
  hive="$work/wine/twenty-$m/state-registry.txt"
  tr -d '\r' <"$work/wine/twenty-$m/registry.reg" >"$hive"
  own=$(grep -c "^\"sn ${m}0" "$hive" || true)
  foreign=$(grep -c "^\"sn ${other}0" "$hive" || true)
  ini_foreign=$(grep -c "=$((0x${other}000))," "$work/wine/twenty-$m/windows/pixoconf.ini" || true)
  if [ "$own" -ne 20 ] || [ "$foreign" -ne 0 ] || [ "$ini_foreign" -ne 0 ] ||
     ! grep -qx 'Refresh: S_OK' <(tr -d '\r' <"$work/out/twenty-$m.txt"); then
    echo "side_by_side: two refreshes at once in one prefix: twenty-$m holds $own own and $foreign foreign map entries," \
         "$ini_foreign foreign pixoconf.ini lines: $(cat "$work/out/twenty-$m.txt")"
    failed=1
  fi
done
cat "$work"/out/twenty-*.txt | grep -q 'waiting for another consolux' ||
  echo "side_by_side: note: the two refreshes did not meet (one ended before the other began)"
[ "$failed" -ne 0 ] || echo "side_by_side: two refreshes at once in one prefix keep their own machines"

# A key whose name code page 1252 lacks, brought into the prefix by a reset
# from a UTF-16 hive: the module's keys are removed and written back through
# the wide calls, so every later command of any state folder still works and
# the key comes back with its name.
folder=$work/delta
mkdir -p "$folder"
cp -r "$source/demo/boards.ini" "$source/demo/data" "$folder/"
{ printf '\xff\xfe'; printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\\xce\x94]\r\n"v"="x"\r\n\r\n' |
  iconv -f UTF-8 -t UTF-16LE; } >"$folder/registry.reg"
delta_failed=0
consolux wine reset --state "Z:$work/wine/delta" --from "Z:$folder" >/dev/null 2>"$work/out/delta.err" || delta_failed=1
for args in "refresh --quiet --state Z:$work/wine/twenty-2" "registry --state Z:$work/wine/delta" \
            "refresh --quiet --state Z:$work/wine/delta" "reset --state Z:$work/wine/twenty-3"; do
  # shellcheck disable=SC2086
  consolux wine $args >/dev/null 2>>"$work/out/delta.err" || { echo "side_by_side: consolux $args failed"; delta_failed=1; }
done
iconv -f UTF-16 -t UTF-8 "$work/wine/delta/registry.reg" | tr -d '\r' | grep -qxF $'[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\\xce\x94]' ||
  { echo "side_by_side: the key outside code page 1252 did not come back whole:"; iconv -f UTF-16 -t UTF-8 "$work/wine/delta/registry.reg"; delta_failed=1; }
if [ "$delta_failed" -ne 0 ]; then
  cat "$work/out/delta.err"
  failed=1
else
  echo "side_by_side: a key outside code page 1252 in the prefix leaves every command working"
fi

# What registry prints, Wine's regedit imports unchanged: exported again, the
# keys and values are the same lines.
# The keys go first, so that only the import can bring them back.
consolux native registry --state "$(state_of native)-demo" >"$work/out/printed.reg"
wine reg delete 'HKEY_LOCAL_MACHINE\SOFTWARE\Harnwick' /f >/dev/null 2>&1 || true
wine reg delete 'HKEY_CURRENT_USER\Software\Harnwick' /f >/dev/null 2>&1 || true
wine regedit /S "Z:$work/out/printed.reg"
: >"$work/out/exported.txt"
for key in "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT" \
           "HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface"; do
  wine regedit /E "Z:$work/out/exported.reg" "$key"
  iconv -f UTF-16 -t UTF-8 "$work/out/exported.reg" | tr -d '\r' | grep -E '^[["]' >>"$work/out/exported.txt"
done
grep -E '^[["]' "$work/out/printed.reg" >"$work/out/printed.txt"
if ! diff -u "$work/out/printed.txt" "$work/out/exported.txt"; then
  echo "side_by_side: regedit did not import what registry printed unchanged (above)"
  failed=1
else
  echo "side_by_side: regedit imports what registry prints unchanged"
fi
exit $failed
