#!/usr/bin/env bash
# The sample product's setup signed with a throw-away self-signed
# certificate by qxpack sign: osslsigncode verify and qxpack verify accept
# it, and it installs through the wizard as the unsigned one does (the
# certificate table behind the records is never read as a record), with an
# uninstaller that is the stub byte for byte; the uninstall through the
# registered command then removes everything.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
source tests/e2e/removal.sh
scenario_begin signed

for tool in openssl osslsigncode; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $E2E_SCENARIO: no $tool (scripts/deps installs it)"
    exit
  fi
done

unsigned=$(tool_setup_file)
source_dir=$(dirname "$unsigned")
keys="$E2E_ROOT/signing"
rm -rf "$keys"
mkdir -p "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" -days 2 \
  -subj "/CN=Tool Publisher/O=Tool Software Ltd" 2>/dev/null &&
  openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/publisher.p12" \
    -passout pass:e2e 2>/dev/null
setup="$source_dir/ToolSetup-signed.exe"
QX_E2E_PASS=e2e build/host/bin/qxpack sign "$unsigned" --pkcs12 "$keys/publisher.p12" --pass-env QX_E2E_PASS \
  -o "$setup" >"$keys/sign.out" 2>&1
if [[ -s "$setup" ]]; then
  pass "qxpack sign signs the setup"
else
  fail "qxpack sign signs the setup"
  sed 's/^/  /' "$keys/sign.out"
fi
if osslsigncode verify -in "$setup" -CAfile "$keys/cert.pem" >"$keys/verify.out" 2>&1; then
  pass "osslsigncode verify accepts the signed setup"
else
  fail "osslsigncode verify accepts the signed setup"
  sed 's/^/  /' "$keys/verify.out"
fi
check "qxpack verify names the signer" grep -q "signed by CN=Tool Publisher" <(build/host/bin/qxpack verify "$setup" 2>&1)

tool_paths
user=$(basename "$USER_DIR")
programs="C:\\users\\$user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"
remember_system
wizard_install "$setup" "" "Setup=y" "Setup=n" "Setup Complete=n"
check_boxes "the boxes are those of the unsigned setup" \
  "Add a desktop icon?" \
  "Add Quick Launch toolbar button?" \
  "Tool Setup is complete. If you need help getting started,|click the Tool Help menu item on your Start Menu.||Run Tool?"
same_files() {
  cmp -s "$source_dir/files/Tool.exe" "$TOOL_DIR/Tool.exe" &&
    cmp -s "$source_dir/files/x.dll" "$TOOL_DIR/x.dll" &&
    cmp -s "$source_dir/files/Help.txt" "$TOOL_DIR/Help.txt" &&
    cmp -s "$source_dir/files/sub/readme.txt" "$TOOL_DIR/sub/readme.txt" &&
    cmp -s "$source_dir/licence.txt" "$TOOL_DIR/License.txt"
}
check "the four files and the licence are installed byte for byte" same_files
check_same "Uninstal.inf logs every file, the DLL, the directories and the shortcuts" "dir=$TOOL_DIR_WIN
direa=sub
dlla=$TOOL_DIR_WIN\\x.dll
filea=$TOOL_DIR_WIN\\Tool.exe
fileb=$TOOL_DIR_WIN\\x.dll
filec=$TOOL_DIR_WIN\\Help.txt
filed=$TOOL_DIR_WIN\\sub\\readme.txt
filee=$TOOL_DIR_WIN\\License.txt
filef=$TOOL_DIR_WIN\\Uninstal.inf
fileg=$programs\\Tool\\Tool.LNK
fileh=C:\\users\\$user\\Desktop\\Tool.LNK
filei=$programs\\Tool\\Tool Help.LNK
linkdir=$programs\\Tool" "$(python3 tests/e2e/prefix_read.py ini "$TOOL_DIR/Uninstal.inf" Uninstall 2>&1)"
check_plain_values "$TOOL_UNINSTALL_KEY" "DisplayName=Tool - 2.1" \
  "UninstallString=C:\\windows\\Qxunins3.exe $TOOL_DIR_WIN\\Uninstal.inf"
shortcuts() { test -f "$GROUP_DIR/Tool.LNK" && test -f "$GROUP_DIR/Tool Help.LNK" && test -f "$DESKTOP_DIR/Tool.LNK"; }
check "the group's two shortcuts and the desktop icon are made" shortcuts
check "C:\\windows\\Qxunins3.exe is the stub as built, byte for byte" cmp -s "$E2E_STUB" "$UNINSTALLER"
left=$(cd "$TEMP_DIR" && ls -A)
check "nothing is left in the temporary directory${left:+ (found: $left)}" test -z "$left"

uninstall_registered Tool
check_nothing_left Tool
