#!/usr/bin/env bash
# The licence file gone when the licence dialog opens (deleted while the
# Welcome page is showing): Next shows "Error accessing License.txt"
# (caption "Setup Error"), and after OK the setup ends with exit code 0,
# installs nothing and deletes the script it had extracted.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
scenario_begin licence_missing

setup=$(tool_setup_file)
tool_paths
files_before=$(drive_listing)
if wizard_start "$setup"; then
  rm -f "$TEMP_DIR/License.txt"
  wizard_press next && answer "Setup Error" Return "the licence error"
fi
code=$(program_wait 60)
check "setup ends with exit code 0 (got $code)" test "$code" = 0
check_boxes "the one box says the licence cannot be read" "Error accessing License.txt"
check_same "nothing installed and the temporary files deleted: drive C: is as before" \
  "$files_before" "$(drive_listing)"
