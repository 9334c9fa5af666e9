#!/usr/bin/env bash
# A setup whose script and licence records carry the attributes 0x21
# (read-only). The temporary script is the log that the installation writes
# as it goes, so it must be written as a plain file whatever its record
# says: the installed Uninstal.inf holds the whole log, and the uninstall
# through the registered command leaves nothing but the uninstaller copy.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
source tests/e2e/removal.sh
scenario_begin script_attributes

source_dir="$E2E_ROOT/memo"
rm -rf "$source_dir"
mkdir -p "$source_dir"
printf '%s\r\n' \
  '[Install]' 'DefDir=Memo' 'AppName=Memo' 'AppFile=Memo.exe' 'AppBy=Memo Ltd.' 'CompReg=MemoSoft' \
  'VerNum=3.0' 'FileNum=2' '' \
  '[Links]' 'linka=Memo.exe' 'linkfilea=Memo.LNK' >"$source_dir/script.inf"
printf 'Memo licence.\r\n' >"$source_dir/licence.txt"
cp "$E2E_STUB" "$source_dir/Memo.exe"
printf 'Memo notes.\r\n' >"$source_dir/notes.txt"
python3 tests/e2e/make_setup.py "$E2E_STUB" "$source_dir/Setup.exe" "0x21:$source_dir/script.inf" \
  "0x21:$source_dir/licence.txt" "Memo.exe=$source_dir/Memo.exe" "notes.txt=$source_dir/notes.txt"

dir_win='C:\Program Files\Memo'
dir=$(c_path "$dir_win")
programs="C:\\users\\$(basename "$USER_DIR")\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"

remember_system
wizard_install "$source_dir/Setup.exe" "" "Setup Complete=n"
check_boxes "the installation shows no box but the closing question" \
  "Memo Setup is complete. If you need help getting started,|click the Memo Help menu item on your Start Menu.||Run Memo?"
check_same "Uninstal.inf holds the whole log" "dir=$dir_win
filea=$dir_win\\Memo.exe
fileb=$dir_win\\notes.txt
filec=$dir_win\\License.txt
filed=$dir_win\\Uninstal.inf
filee=$programs\\Memo\\Memo.LNK
linkdir=$programs\\Memo" "$(python3 tests/e2e/prefix_read.py ini "$dir/Uninstal.inf" Uninstall 2>&1)"
check_same "the log and the licence are plain files" $'0x20\n0x20' \
  "$(python3 tests/e2e/prefix_read.py attributes "$dir/Uninstal.inf" "$dir/License.txt" 2>&1)"

uninstall_registered Memo
check_nothing_left Memo
