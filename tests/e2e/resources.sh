#!/usr/bin/env bash
# The stub's resources: the wizard's page templates 102, 107 and 101, the
# licence dialog 104 and icon group 300, in US English, each control as
# the table in dialogs.py gives it. Reads the program file; needs no Wine.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
E2E_SCENARIO=resources
wine_pick || E2E_ARCH=win32
E2E_STUB="$PWD/build/$E2E_ARCH/bin/qxsetup.exe"

differences=$(python3 tests/e2e/dialogs.py "$E2E_STUB" 2>&1)
check_same "the dialog templates and the icon are as the table gives them" "" "$differences"
exit "$E2E_FAILED"
