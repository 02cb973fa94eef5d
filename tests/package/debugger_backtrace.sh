#!/bin/sh
# debugger_backtrace.sh BUILD: winedbg stops consolux.exe's refresh of the
# demo machine at a breakpoint in the module's AddChannels and its
# backtrace walks from the module's frames into consolux's, each frame once.
build=$1
work=$build/debugger-backtrace
rm -rf "$work" && mkdir -p "$work" || exit 1
state="Z:$work/state"
wine "$build/consolux.exe" reset --state "$state" --from "Z:$build/demo" >/dev/null 2>&1 || {
    echo "consolux reset failed"
    exit 1
}
printf 'break AddChannels\ncont\nbt\nkill\nquit\n' |
    timeout 120 winedbg "$build/consolux.exe" refresh --state "$state" --brief >"$work/session" 2>&1
sed -n '/^Wine-dbg>Backtrace:/,/^Wine-dbg>/p' "$work/session" | sed 's/^Wine-dbg>//' >"$work/bt"
fail() {
    echo "$1"
    cat "$work/session"
    exit 1
}
grep -q 'AddChannels.*in ktpixoe.kre' "$work/bt" || fail "no AddChannels frame in the module"
grep -q 'Synchronize.*in ktpixoe.kre' "$work/bt" || fail "no frame of the module's caller of AddChannels"
grep -q 'ModuleHost::Refresh.*in consolux' "$work/bt" || fail "no consolux frame below the module's"
grep -q 'main.*in consolux' "$work/bt" || fail "no consolux main"
frames=$(grep -c '^ *=\?>\?[0-9]' "$work/bt")
[ "$frames" -lt 40 ] || fail "$frames frames: the walk repeats"
# A walk that does not get past a frame shows it again and again, the same
# line under each number.
repeated=$(sed -n 's/^[ =>]*[0-9][0-9]* //p' "$work/bt" | sort | uniq -d | head -1)
[ -z "$repeated" ] || fail "a frame repeated: $repeated"
rm -rf "$work"
