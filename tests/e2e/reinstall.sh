#!/usr/bin/env bash
# A reinstall over files that carry the attributes their records gave them:
# hidden (0x22), system (0x24) and read-only (0x21), with the log and the
# licence of the first installation made read-only as well, as a stale
# copy from an earlier install would be. The second version replaces every
# file's contents and puts its own log in place; the uninstall through the
# registered command then removes everything.
#
# Wine does not refuse everything Windows refuses here: it writes over
# hidden and system files, and for root (as CI runs) over read-only ones.
# What it shows is the attributes the log and the licence are left with,
# and the uninstall, since it refuses to delete a read-only file.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
source tests/e2e/removal.sh
scenario_begin reinstall

dir_win='C:\Program Files\Notes'
dir=$(c_path "$dir_win")
user=$(basename "$USER_DIR")
programs="C:\\users\\$user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"

# The files of the product: record attributes, name.
files=("0x20 Notes.exe" "0x22 hidden.txt" "0x24 system.dat" "0x21 readonly.txt")

# notes_setup VERSION: the setup file of that version, its files in
# $E2E_ROOT/notes/VERSION/; prints its path.
notes_setup() {
  local source="$E2E_ROOT/notes/$1" entry records=()
  rm -rf "$source"
  mkdir -p "$source"
  printf '%s\r\n' \
    '[Install]' 'DefDir=Notes' 'AppName=Notes' 'AppFile=Notes.exe' 'AppBy=Notes Ltd.' 'CompReg=NotesSoft' \
    "VerNum=$1" "FileNum=${#files[@]}" '' \
    '[Links]' 'linka=Notes.exe' 'linkfilea=Notes.LNK' >"$source/script.inf"
  printf 'Notes licence, version %s.\r\n' "$1" >"$source/licence.txt"
  for entry in "${files[@]}"; do
    if [[ ${entry#* } == *.exe ]]; then
      cp "$E2E_STUB" "$source/${entry#* }"
    else
      printf '%s, version %s.\r\n' "${entry#* }" "$1" >"$source/${entry#* }"
    fi
    records+=("${entry% *}:${entry#* }=$source/${entry#* }")
  done
  python3 tests/e2e/make_setup.py "$E2E_STUB" "$source/Setup.exe" "$source/script.inf" "$source/licence.txt" \
    "${records[@]}" >&2
  echo "$source/Setup.exe"
}

# The attributes of each installed file as Wine keeps them, "NAME ATTRS"
# a line.
installed_attributes() {
  local entry
  for entry in "${files[@]}"; do
    echo "${entry#* } $(python3 tests/e2e/prefix_read.py attributes "$dir/${entry#* }")"
  done
}
expected_attributes() {
  local entry
  for entry in "${files[@]}"; do echo "${entry#* } ${entry% *}"; done
}

same_contents() {
  local source="$E2E_ROOT/notes/$1" entry
  for entry in "${files[@]}"; do
    cmp -s "$source/${entry#* }" "$dir/${entry#* }" || return 1
  done
  cmp -s "$source/licence.txt" "$dir/License.txt"
}

remember_system
wizard_install "$(notes_setup 1.0)" "" "Setup Complete=n"
check_same "the first version's files carry their records' attributes" "$(expected_attributes)" "$(installed_attributes)"
chmod a-w "$dir/Uninstal.inf" "$dir/License.txt"
check_same "the first version's log and licence are now read-only" $'0x21\n0x21' \
  "$(python3 tests/e2e/prefix_read.py attributes "$dir/Uninstal.inf" "$dir/License.txt")"

wizard_install "$(notes_setup 2.0)" "" "Setup Complete=n"
check_boxes "the reinstall shows no box but the closing question" \
  "Notes Setup is complete. If you need help getting started,|click the Notes Help menu item on your Start Menu.||Run Notes?"
check "every file and the licence hold the second version" same_contents 2.0
check_same "the files carry their records' attributes again" "$(expected_attributes)" "$(installed_attributes)"
check_same "the new log and licence are plain files" $'0x20\n0x20' \
  "$(python3 tests/e2e/prefix_read.py attributes "$dir/Uninstal.inf" "$dir/License.txt")"
check_same "the second version's log is in place" "[Install] VerNum=2.0
dir=$dir_win
filea=$dir_win\\Notes.exe
fileb=$dir_win\\hidden.txt
filec=$dir_win\\system.dat
filed=$dir_win\\readonly.txt
filee=$dir_win\\License.txt
filef=$dir_win\\Uninstal.inf
fileg=$programs\\Notes\\Notes.LNK
linkdir=$programs\\Notes" \
  "[Install] $(python3 tests/e2e/prefix_read.py ini "$dir/Uninstal.inf" Install | grep '^vernum=' | sed 's/^vernum/VerNum/')
$(python3 tests/e2e/prefix_read.py ini "$dir/Uninstal.inf" Uninstall)"
left=$(cd "$USER_DIR/Temp" && ls -A)
check "nothing is left in the temporary directory${left:+ (found: $left)}" test -z "$left"
check_same "the product is registered as the second version" "Notes - 2.0" \
  "$(hklm_value "$UNINSTALL_PARENT\\Notes" DisplayName)"

uninstall_registered Notes
check_nothing_left Notes
