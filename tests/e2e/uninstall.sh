#!/usr/bin/env bash
# Installs the sample product through the wizard (the proposed directory,
# both shortcut offers accepted), then removes it through the command line the
# installation registered, as the system's list of installed software does.
# Afterwards only the uninstaller itself may remain on drive C:, and the
# registry holds the keys it held before the installation.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
source tests/e2e/removal.sh
scenario_begin uninstall

remember_system
tool_paths
wizard_install "$(tool_setup_file)" "" "Setup=y" "Setup=y" "Setup Complete=n"
uninstall_registered Tool
# Files, shortcuts, group folder and directory are gone. The removal opens
# the company's key for the product without creating it: HKLM holds exactly
# the keys it held before the installation.
check_nothing_left Tool
