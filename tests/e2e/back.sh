#!/usr/bin/env bash
# Back and forth in the wizard: the Path box takes at most 255 characters;
# after the licence was accepted, Back from Install where and Next again
# goes straight on, without the licence; a directory typed and left with
# Back is forgotten; Back from Finish and on
# again shows the Finish heading once. Cancel on the Finish page then ends
# the setup with nothing installed.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
scenario_begin back

setup=$(tool_setup_file)
tool_paths
files_before=$(drive_listing)
if wizard_start "$setup" && wizard_press next && licence_accept && wizard_page 1 where; then
  where_type "C:\\$(printf 'x%.0s' {1..300})"
  typed=$(where_text)
  check "the Path box takes no more than 255 characters (took ${#typed})" test "${#typed}" = 255
  wizard_press back
  if wizard_page 0 welcome-again; then
    wizard_press next
    wizard_page 1 where-again
    check "Next on Welcome after Back shows no licence dialog" not probe find licence
    check_same "the Path box shows the proposed directory again, not the abandoned one" \
      'C:\Program Files\Tool' "$(where_text)"
    wizard_press next
  fi
  if wizard_page 2 finish; then
    wizard_press back
    wizard_page 1 where-from-finish && wizard_press next
  fi
  if wizard_page 2 finish-again; then
    check_same "the Finish heading carries ' is ready to finish the installation.' once" \
      "Tool Setup is ready to finish the installation." "$(control_text "$WIZARD_DUMP" 1003)"
    wizard_press cancel
  fi
fi
code=$(program_wait 60)
check "setup ends with exit code 0 (got $code)" test "$code" = 0
check_boxes "no message box was shown"
check_same "nothing installed and the temporary files deleted: drive C: is as before" \
  "$files_before" "$(drive_listing)"
