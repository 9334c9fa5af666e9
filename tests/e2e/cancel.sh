#!/usr/bin/env bash
# Cancel on the Install where page: the setup ends with exit code 0,
# installs nothing, registers nothing, and deletes the script and licence
# it had extracted to the temporary directory.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
scenario_begin cancel

setup=$(tool_setup_file)
tool_paths
files_before=$(drive_listing)
if wizard_start "$setup" && wizard_press next && licence_accept && wizard_page 1 where; then
  # While the wizard is open, the script and licence wait in the temporary directory.
  extracted=$(cd "$TEMP_DIR" && ls -A | tr '\n' ' ')
  check "the script and licence are extracted while the wizard is open (found: $extracted)" \
    test "$extracted" = "License.txt Uninstal.inf "
  wizard_press cancel
fi
code=$(program_wait 60)
check "setup ends with exit code 0 (got $code)" test "$code" = 0
check_boxes "no message box was shown"
check_same "nothing installed and the temporary files deleted: drive C: is as before" \
  "$files_before" "$(drive_listing)"
check "no Uninstall\\Tool key was written" \
  not python3 tests/e2e/prefix_read.py reg "$PREFIX/system.reg" "$TOOL_UNINSTALL_KEY"
