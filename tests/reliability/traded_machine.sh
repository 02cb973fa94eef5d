# The traded-names machine, for the scripts beside this one (sourced):
# the settled demo machine after boards 0xA1B2C3 and 0xE0E0E0 traded names
# and interface files (0xA1B2C3 holds img3, 0xE0E0E0 img0), refreshed once
# so that pixoconf.ini records the names as they are, with a fifth board
# that has no name yet. Needs consolux, work (a scratch folder) and state.

refresh() {
  "$consolux" refresh --state "$state" >"$work/refresh.out" 2>&1 || { cat "$work/refresh.out" >&2; exit 1; }
  grep -q 'Refresh: S_OK' "$work/refresh.out" || { cat "$work/refresh.out" >&2; exit 1; }
}
# What a board's name rests on: the entries, the interface files' bytes, the
# names the database shows.
kept() {
  "$consolux" registry --state "$state" | grep '^"sn ' || true
  (cd "$state/data" && for f in *.iid; do [ -e "$f" ] && cksum "$f"; done)
  "$consolux" show --state "$state" | sed -n 's/.*serial \(0x[0-9A-Fa-f]*\), revision .*, interface "\([^"]*\)".*/\1 \2/p'
}
# The traded machine in folder $1.
make_traded_machine() {
  state=$1
  "$consolux" reset --state "$state" >/dev/null
  refresh
  refresh
  sed -i 's/^"sn a1b2c3"="img0"/"sn a1b2c3"="imgX"/; s/^"sn e0e0e0"="img3"/"sn e0e0e0"="img0"/; s/^"sn a1b2c3"="imgX"/"sn a1b2c3"="img3"/' \
    "$state/registry.reg"
  mv "$state/data/img0.iid" "$state/data/swap.iid"
  mv "$state/data/img3.iid" "$state/data/img0.iid"
  mv "$state/data/swap.iid" "$state/data/img3.iid"
  refresh
  grep -q '^img0=10597059,img3.iid' "$state/windows/pixoconf.ini" || { echo "the trade did not take" >&2; exit 1; }
  printf '\n[board4]\nserial = 0x00F1F2F3\npciid = 0xA0051E6D\nrevision = 1\n' >>"$state/boards.ini"
}
# A copy of folder $1 as $state.
copy_machine() {
  rm -rf "$state"
  cp -a "$1" "$state"
}
