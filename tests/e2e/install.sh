#!/usr/bin/env bash
# A full installation through the wizard, by keyboard: Welcome Next,
# licence Accept, a directory typed into the Path box, Next, Finish; Yes to
# the desktop icon, No to the Quick Launch button and to running Tool. On
# the way, Next with the Windows directory in the Path box is refused with
# a box, and the page stays.
# Checks the texts of every page, then the files, the log, the uninstaller,
# the registry, the shortcuts and the temporary directory.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
scenario_begin install

setup=$(tool_setup_file)
source_dir="$(dirname "$setup")"
dir_win='C:\Apps\Tool 2'
tool_paths "$dir_win"
user=$(basename "$USER_DIR")

# check_texts PAGE DUMP ID=TEXT...: the page shows these control texts.
check_texts() {
  local page="$1" dump="$2" pair expected actual=""
  shift 2
  expected=$(printf '%s\n' "$@")
  for pair in "$@"; do actual+="${pair%%=*}=$(control_text "$dump" "${pair%%=*}")"$'\n'; done
  check_same "the $page shows its texts" "$expected" "${actual%$'\n'}"
}

if wizard_start "$setup"; then
  check_texts "Welcome page" "$WIZARD_DUMP" \
    "1003=Welcome to Tool Setup||This Setup program will install Tool on your computer. If you have a previous version of Tool running, close it now, before continuing Setup." \
    "1004=To install Tool on your computer now, click Next or press Enter.||To exit Setup without installing Tool, click Cancel at any time."
  wizard_press next
fi
if licence_wait; then
  check_same "the licence dialog shows License.txt as stored" "Tool licence agreement.|Use it well.|" \
    "$(control_text "$LICENCE_DUMP" 1010)"
  window_keys "$LICENCE" Tab space
fi
if wizard_page 1 where; then
  check_same "the Path box proposes the default directory" 'C:\Program Files\Tool' "$(control_text "$WIZARD_DUMP" 1024)"
  where_type 'C:\windows'
  wizard_press next
  answer "Setup" Return "the refused directory"
  wizard_page 1 where-after-refusal
  where_type "$dir_win"
  check_same "the Path box shows the typed directory" "$dir_win" "$(where_text)"
  wizard_press next
fi
if wizard_page 2 finish; then
  check_texts "Finish page" "$WIZARD_DUMP" \
    "1003=Tool Setup is ready to finish the installation." \
    "1004=To install Tool on your computer now, click Finish or press Enter.||To exit Setup without installing, click Cancel."
  wizard_press finish
  answer_boxes "Setup=y" "Setup=n" "Setup Complete=n"
fi
code=$(program_wait 60)
check "setup ends with exit code 0 (got $code)" test "$code" = 0

check_boxes "the boxes shown, in order" \
  "Setup cannot install into this directory:||C:\\windows||Please give the full path of a directory of its own, starting with a drive such as C:\\, of at most 218 characters." \
  "Add a desktop icon?" \
  "Add Quick Launch toolbar button?" \
  "Tool Setup is complete. If you need help getting started,|click the Tool Help menu item on your Start Menu.||Run Tool?"

# ---- Files ----
same_files() {
  cmp -s "$source_dir/files/Tool.exe" "$TOOL_DIR/Tool.exe" &&
    cmp -s "$source_dir/files/x.dll" "$TOOL_DIR/x.dll" &&
    cmp -s "$source_dir/files/Help.txt" "$TOOL_DIR/Help.txt" &&
    cmp -s "$source_dir/files/sub/readme.txt" "$TOOL_DIR/sub/readme.txt" &&
    cmp -s "$source_dir/licence.txt" "$TOOL_DIR/License.txt"
}
check "the four files and the licence are in $dir_win, byte for byte" same_files
check "nothing went to the proposed directory" not test -e "$(c_path "$TOOL_DIR_WIN")"
# Each file carries its record's time six hours on (TZ=UTC).
stamp=$(date -u -r "$TOOL_DIR/sub/readme.txt" '+%F %T' 2>/dev/null)
check "a file's time is its record's time six hours on (got '$stamp')" test "$stamp" = "2024-03-15 16:20:30"

programs="C:\\users\\$user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"
expected_log="dir=$dir_win
direa=sub
dlla=$dir_win\\x.dll
filea=$dir_win\\Tool.exe
fileb=$dir_win\\x.dll
filec=$dir_win\\Help.txt
filed=$dir_win\\sub\\readme.txt
filee=$dir_win\\License.txt
filef=$dir_win\\Uninstal.inf
fileg=$programs\\Tool\\Tool.LNK
fileh=C:\\users\\$user\\Desktop\\Tool.LNK
filei=$programs\\Tool\\Tool Help.LNK
linkdir=$programs\\Tool"
check_same "Uninstal.inf logs every file, the DLL, the directories and the shortcuts" \
  "$expected_log" "$(python3 tests/e2e/prefix_read.py ini "$TOOL_DIR/Uninstal.inf" Uninstall 2>&1)"
script_kept() {
  [[ "$(python3 tests/e2e/prefix_read.py ini "$TOOL_DIR/Uninstal.inf" Install)" == \
     "$(python3 tests/e2e/prefix_read.py ini "$source_dir/script.inf" Install)" ]]
}
check "Uninstal.inf keeps the script's [Install] section" script_kept

# The uninstaller is the stub alone: the setup file cut where its payload begins.
check "C:\\windows\\Qxunins3.exe is the stub without payload" cmp -s "$E2E_STUB" "$UNINSTALLER"

# ---- Registry ----
check_same "HKLM ...\\Uninstall\\Tool holds DisplayName and UninstallString" \
  "DisplayName=Tool - 2.1
UninstallString=C:\\windows\\Qxunins3.exe $dir_win\\Uninstal.inf" \
  "$(python3 tests/e2e/prefix_read.py reg "$PREFIX/system.reg" "$TOOL_UNINSTALL_KEY")"
run_once=$(python3 tests/e2e/prefix_read.py reg "$PREFIX/system.reg" 'Software\Microsoft\Windows\CurrentVersion\RunOnce')
check "HKLM RunOnce schedules GrpConv" test "$run_once" = "GrpConv=grpconv -o"

# ---- Shortcuts ----
# shortcut_to LNK TARGET DESCRIPTION: the shell link names the target path
# (ANSI) and carries the description (UTF-16).
shortcut_to() {
  [[ -f "$1" ]] && strings "$1" | grep -qxF "$2" && strings -e l "$1" | grep -qxF "$3"
}
group=$(cd "$GROUP_DIR" 2>/dev/null && ls)
check "the group folder holds exactly the two links" test "$group" = $'Tool Help.LNK\nTool.LNK'
check "group Tool.LNK points at Tool.exe" shortcut_to "$GROUP_DIR/Tool.LNK" "$dir_win\\Tool.exe" Tool
check "group 'Tool Help.LNK' points at Help.txt, described by its file name" \
  shortcut_to "$GROUP_DIR/Tool Help.LNK" "$dir_win\\Help.txt" 'Tool Help'
check "desktop Tool.LNK points at Tool.exe" shortcut_to "$DESKTOP_DIR/Tool.LNK" "$dir_win\\Tool.exe" Tool
check "no Quick Launch button was made" not test -e "$QUICK_LAUNCH_DIR/Tool.LNK"

# ---- Temporary files ----
left=$(cd "$TEMP_DIR" && ls -A)
check "nothing is left in the temporary directory${left:+ (found: $left)}" test -z "$left"
