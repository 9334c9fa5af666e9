#!/usr/bin/env bash
# The licence dialog: its text in focus; Escape, Enter, Alt+F4 and the
# title bar's close box leave it open; Exit Setup ends the setup with exit
# code 0, nothing installed, the temporary files deleted.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
scenario_begin exit_setup

setup=$(tool_setup_file)
tool_paths
files_before=$(drive_listing)

# The close box: the button at the right end of the title bar, which lies
# between the window's top and its client area.
close_box() {
  local x y w client_y
  read -r _ x y w _ _ <<<"$(grep '^window ' <<<"$LICENCE_DUMP")"
  read -r _ _ client_y _ <<<"$(grep '^client ' <<<"$LICENCE_DUMP")"
  timeout 10 xdotool mousemove $((x + w - 12)) $(((y + client_y) / 2)) click 1
}
still_open() { sleep 1; probe find licence >/dev/null; }

if wizard_start "$setup" && wizard_press next && licence_wait; then
  for way in Escape Return alt+F4; do
    window_keys "$LICENCE" "$way"
    check "$way leaves the licence dialog open" still_open
  done
  close_box
  check "the close box leaves the licence dialog open" still_open
  shot licence-still-open
  window_keys "$LICENCE" Tab Tab space
fi
code=$(program_wait 60)
check "setup ends with exit code 0 (got $code)" test "$code" = 0
check_boxes "no message box was shown"
check_same "nothing installed and the temporary files deleted: drive C: is as before" \
  "$files_before" "$(drive_listing)"
check "no Uninstall\\Tool key was written" \
  not python3 tests/e2e/prefix_read.py reg "$PREFIX/system.reg" "$TOOL_UNINSTALL_KEY"
