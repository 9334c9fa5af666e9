#!/usr/bin/env bash
# A self-registering DLL (qxregdll.dll, built from tests/e2e/regdll.cpp),
# installed through the wizard and removed through the registered command,
# once with Copymode 1 (the DLL lands in the installation directory) and
# once with Copymode 8 (in the Windows directory), one after the other in
# the same prefix. The DLL records where regsvr32 loaded it from in
# HKLM\Software\QxRegDll and deletes that key when it is unregistered, so:
# after the install the key names the file where it was written; after the
# uninstall the key is gone, which it can only be when the unregistration
# ran before the file was deleted. Both regsvr32 runs are silent (/s):
# under Wine regsvr32 prints its result instead of showing a box, so
# neither the boxes nor the output may show anything of it.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
source tests/e2e/removal.sh
scenario_begin dll_registration

source_dir="$E2E_ROOT/dll_tool"
rm -rf "$source_dir"
mkdir -p "$source_dir"
dll="$(dirname "$E2E_STUB")/qxregdll.dll"
if [[ ! -f "$dll" ]]; then
  fail "no $dll (scripts/build $E2E_ARCH builds it)"
  exit
fi
printf 'Dll Tool licence.\r\n' >"$source_dir/licence.txt"
cp "$E2E_STUB" "$source_dir/DllTool.exe"
dir_win='C:\Program Files\Dll Tool'
dir=$(c_path "$dir_win")

# dll_setup MODE: the setup file whose DLL record has copy mode MODE.
dll_setup() {
  printf '%s\r\n' \
    '[Install]' 'DefDir=Dll Tool' 'AppName=Dll Tool' 'AppFile=DllTool.exe' 'AppBy=Dll Software Ltd.' \
    'CompReg=DllSoft' 'VerNum=1.0' 'FileNum=2' 'dlla=qxregdll.dll' '' \
    '[Links]' 'linka=DllTool.exe' 'linkfilea=Dll Tool.LNK' '' \
    '[Copymode]' 'filea=1' "fileb=$1" >"$source_dir/script.inf"
  python3 tests/e2e/make_setup.py "$E2E_STUB" "$source_dir/Setup$1.exe" "$source_dir/script.inf" \
    "$source_dir/licence.txt" "DllTool.exe=$source_dir/DllTool.exe" "qxregdll.dll=$dll" >&2
  echo "$source_dir/Setup$1.exe"
}

# What regsvr32 printed (Wine's regsvr32 starts its lines with its name;
# Wine's own debug lines are not its output).
printed() { grep -av ':\(err\|trace\):' "$PREFIX.out" | grep -i 'regsvr32'; }

# The table: copy mode, and where the DLL is written, registered and logged.
cases=(
  "1|$dir_win\\qxregdll.dll"
  "8|C:\\windows\\qxregdll.dll"
)

remember_system
for case in "${cases[@]}"; do
  mode=${case%%|*}
  dll_win=${case#*|}
  dll_file=$(c_path "$dll_win")
  E2E_SCENARIO="dll_registration (Copymode $mode)"

  wizard_install "$(dll_setup "$mode")" "" "Setup Complete=n"
  check_boxes "no regsvr32 box comes between the wizard and the closing question" \
    "Dll Tool Setup is complete. If you need help getting started,|click the Dll Tool Help menu item on your Start Menu.||Run Dll Tool?"
  check_same "regsvr32 printed nothing while installing" "" "$(printed)"
  check "the DLL is written to $dll_win" cmp -s "$dll" "$dll_file"
  check_same "the log names the DLL where it was written" "dlla=$dll_win" \
    "$(python3 tests/e2e/prefix_read.py ini "$dir/Uninstal.inf" Uninstall | grep '^dll')"
  registered=$(hklm_value 'Software\QxRegDll' Path)
  check "regsvr32 registered the DLL at $dll_win (got '$registered')" test "${registered,,}" = "${dll_win,,}"

  uninstall_registered "Dll Tool"
  check_same "regsvr32 printed nothing while uninstalling" "" "$(printed)"
  check "the DLL's registration is undone" \
    not python3 tests/e2e/prefix_read.py reg "$PREFIX/system.reg" 'Software\QxRegDll'
  check "the DLL file is gone" not test -e "$dll_file"
  check_nothing_left "Dll Tool"
done
