#!/usr/bin/env bash
# The longest installation directory the sample product can take. Its
# uninstall command, the Windows directory "C:\windows", "\Qxunins3.exe", a
# blank, the directory and "\Uninstal.inf", must fit 255 characters, so the
# directory may have 218. On the Install where page a directory of 219
# characters is refused with a box and the page stays; one of 218 installs,
# is registered with a whole uninstall command, stored as plain text lines,
# and the uninstall through that command removes everything again.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
source tests/e2e/removal.sh
scenario_begin long_directory

# A directory of exactly 218 characters: one long name in Program Files,
# words with single blanks, ending in a letter.
name=$(printf 'Tool Directory %.0s' {1..20})
name=${name:0:200}x
dir_win="C:\\Program Files\\$name"
too_long="${dir_win}y"
setup=$(tool_setup_file)
source_dir=$(dirname "$setup")
tool_paths "$dir_win"
command="C:\\windows\\Qxunins3.exe $dir_win\\Uninstal.inf"

remember_system
if wizard_start "$setup" && wizard_press next && licence_accept && wizard_page 1 where; then
  where_type "$too_long"
  check_same "the Path box holds the 219 characters typed" "$too_long" "$(where_text)"
  wizard_press next
  # Wine's trace of a box holds only its first 300 or so characters: the
  # probe reads the whole text from the box.
  if box=$(window_wait "Setup"); then
    ANSWERED="$box"
    shot box-refusal
    dump=$(probe dump box)
    check_same "the box refuses the 219 characters and names the limit" \
      "Setup cannot install into this directory:||$too_long||Please give the full path of a directory of its own, starting with a drive such as C:\\, of at most 218 characters." \
      "$(control_text "$dump" 65535 || control_text "$dump" 100)"
    window_answer "$box" Return
  else
    fail "no box refuses the 219 characters"
  fi
  wizard_page 1 where-after-refusal
  where_type "$dir_win"
  check_same "the Path box holds the 218 characters typed" "$dir_win" "$(where_text)"
  wizard_finish "Setup=n" "Setup=n" "Setup Complete=n"
else
  program_wait 60 >/dev/null
fi
check_same "the boxes shown, in order" \
  "$(printf '%s\n' "Setup cannot install into this directory:||$too_long||" \
    "Add a desktop icon?" \
    "Add Quick Launch toolbar button?" \
    "Tool Setup is complete. If you need help getting started,|click the Tool Help menu item on your Start Menu.||Run Tool?")" \
  "$(boxes | sed '1s/||Please give.*/||/')"

same_files() {
  cmp -s "$source_dir/files/Tool.exe" "$TOOL_DIR/Tool.exe" &&
    cmp -s "$source_dir/files/sub/readme.txt" "$TOOL_DIR/sub/readme.txt" &&
    cmp -s "$source_dir/licence.txt" "$TOOL_DIR/License.txt"
}
check "the files are in the 218-character directory" same_files
check_same "the log names the directory" "dir=$dir_win" \
  "$(python3 tests/e2e/prefix_read.py ini "$TOOL_DIR/Uninstal.inf" Uninstall 2>&1 | grep '^dir=')"
check "the uninstall command takes all 255 characters" test "${#command}" = 255
check_plain_values "$TOOL_UNINSTALL_KEY" "DisplayName=Tool - 2.1" "UninstallString=$command"

uninstall_registered Tool
check_nothing_left Tool
