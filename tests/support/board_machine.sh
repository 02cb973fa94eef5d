# Machines of many one-channel boards and no names yet, for the shell tests
# that source this file (plain sh): with 50 boards a refresh lasts a while.

# A board list of $1 one-channel boards (model code 2), serial numbers
# 0x1000 and up, on stdout.
board_list() (
  i=0
  while [ "$i" -lt "$1" ]; do
    printf '[board%d]\nserial = 0x%x\npciid = 0xA0021E6D\nrevision = 1\n' "$i" $((0x1000 + i))
    i=$((i + 1))
  done
)
# The driver's keys and the host's flag on stdout, with the lines $1 (each
# ending in a newline) in the configuration key after DiagDlg.
driver_registry() {
  cat <<REG
REGEDIT4

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT]
"CurrentVersion"="2.1"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT\\2.1\\Configuration]
"DiagDlg"=dword:00000001
${1:-}
[HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface]
"RunResourceExperts"=dword:00000000
REG
}
# A machine of $2 such boards in folder $1, for consolux reset --from: the
# driver's keys without an entry, an empty data folder.
make_board_machine() {
  mkdir -p "$1/data"
  board_list "$2" >"$1/boards.ini"
  driver_registry >"$1/registry.reg"
}
