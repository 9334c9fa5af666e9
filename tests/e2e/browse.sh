#!/usr/bin/env bash
# The folder picker behind Browse: it opens in the current directory (C:\),
# laid out as a folder picker (file column out of view, OK and Cancel moved,
# the current-directory line emptied, widened and moved, the focus on the
# directory list). OK before any change of directory takes nothing: the Path
# box then shows the unchanged directory, replacing what was typed. Two
# directories opened by double clicks, then OK: the Path box shows the
# directory, and the installation lands there.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
scenario_begin browse

setup=$(tool_setup_file)
mkdir -p "$PREFIX/drive_c/Picked/Tool Here"
# The old-style dialog shows directories in small letters.
picked_win='c:\picked\tool here'
tool_paths 'C:\Picked\Tool Here'

# The picker's controls at their places: OK at (180, 60) and Cancel at
# (180, 100) in its client area, the current-directory line at (20, 30),
# 100 pixels wider than the directory list below it, and the file list
# left of the client area.
laid_out() {
  local cx cy
  read -r _ cx cy _ <<<"$(grep '^client ' <<<"$PICKER_DUMP")"
  at() { read -r _ _ _ _ _ _ x y w _ <<<"$(dump_control "$PICKER_DUMP" "$1")"; echo "$((x - cx)) $((y - cy))"; }
  width() { read -r _ _ _ _ _ _ _ _ w _ <<<"$(dump_control "$PICKER_DUMP" "$1")"; echo "$w"; }
  [[ "$(at 1)" == "180 60" && "$(at 2)" == "180 100" && "$(at 1088)" == "20 30" ]] &&
    (($(width 1088) > $(width 1121) + 90)) && [[ "$(at 1120)" == -* ]]
}

if wizard_start "$setup" && wizard_press next && licence_accept && wizard_page 1 where; then
  where_type 'C:\Typed Before'
  if picker_open; then
    check "the picker is laid out as a folder picker" laid_out
    check_same "its current-directory line starts empty" "" "$(control_text "$PICKER_DUMP" 1088)"
    check "it opens in the current directory, C:\\" eval 'probe entry picked >/dev/null'
    picker_ok
    check_same "OK before any change takes nothing: the Path box shows the unchanged directory" \
      'C:\Program Files\Tool' "$(where_text)"
  fi
  if picker_open && picker_enter picked && picker_enter 'tool here'; then
    check "a second picker is laid out anew" laid_out
    picker_ok
    check_same "after OK the Path box shows the directory chosen" "$picked_win" "$(where_text)"
    shot where-picked
    check_same "the focus is back in the Path box" 1024 "$(dump_focus "$(probe dump wizard)")"
    wizard_finish "Setup=n" "Setup=n" "Setup Complete=n"
  fi
else
  program_wait 60 >/dev/null
fi

check "the program files are in the chosen directory" test -f "$TOOL_DIR/Tool.exe" -a -f "$TOOL_DIR/sub/readme.txt"
check_same "the log names the chosen directory" "dir=$picked_win" \
  "$(python3 tests/e2e/prefix_read.py ini "$TOOL_DIR/Uninstal.inf" Uninstall 2>&1 | grep '^dir=')"
check "nothing went to the proposed directory" not test -e "$(c_path "$TOOL_DIR_WIN")"
