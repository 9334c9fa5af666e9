#!/usr/bin/env bash
# The demo setup with the real stub, signed with a throw-away self-signed
# certificate: osslsigncode verify and qxpack verify accept it, the sandbox
# installs it with an uninstaller that is byte for byte the stub as built and
# uninstalls it again, and one changed byte is rejected by both. Then two
# builds and signings of a tree touched a minute apart, with SOURCE_DATE_EPOCH
# set, give identical files.
# Usage: tests/package/signed_demo_test.sh [QXPACK] [STUB]
set -euo pipefail
cd "$(dirname "$0")/../.."
qxpack=$(realpath "${1:-build/host/bin/qxpack}")
stub=$(realpath "${2:-build/win32/bin/qxsetup.exe}")
hello=$(realpath examples/hello)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
build() {  # build OUT: the demo setup from the tree in ./tree
  "$qxpack" build --stub "$stub" --script tree/setup.inf --license tree/License.txt --root tree -o "$1" \
    tree/hello.exe tree/hellox.dll tree/doc/readme.txt >/dev/null
}

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Demo Publisher/O=Example Ltd" 2>/dev/null
openssl pkcs12 -export -inkey key.pem -in cert.pem -out publisher.p12 -passout pass:demo
export QX_DEMO_PASS=demo
cp -r "$hello" tree

build Hello.exe
"$qxpack" sign Hello.exe --pkcs12 publisher.p12 --pass-env QX_DEMO_PASS
osslsigncode verify -in Hello.exe -CAfile cert.pem >verify.out 2>&1 || { cat verify.out; fail "osslsigncode verify rejects the signed setup"; }
"$qxpack" verify Hello.exe | grep -q "signed by CN=Demo Publisher, O=Example Ltd" || fail "qxpack verify names no signer"
"$qxpack" list Hello.exe | grep -q "^signed by CN=Demo Publisher" || fail "qxpack list names no signer"

"$qxpack" simulate install Hello.exe --root box --answer "Add a desktop icon?=yes" \
  --answer "Add Quick Launch toolbar button?=no" --answer "Setup Complete=no" >install.out
cmp box/drive_c/windows/Qxunins3.exe "$stub" || fail "the uninstaller copy is not the stub as built"
cmp -s <(head -c "$(stat -c %s "$stub")" Hello.exe) "$stub" && fail "the signed file's headers should differ from the stub's"
"$qxpack" simulate uninstall --root box --answer "Uninstall=yes" >uninstall.out
[[ ! -e "box/drive_c/Program Files/Hello" ]] || fail "the uninstall left the installation directory"

# One changed byte in the program, in a record, and in the CheckSum (which
# the digest leaves out; 88 bytes into the PE header).
checksum=$(( $(od -An -tu4 -j60 -N4 Hello.exe) + 88 ))
for offset in 300 $(( $(stat -c %s "$stub") + 40 )) "$checksum"; do
  cp Hello.exe Tampered.exe
  printf '\x5a' | dd of=Tampered.exe bs=1 seek="$offset" conv=notrunc status=none
  cmp -s Hello.exe Tampered.exe && printf '\x5b' | dd of=Tampered.exe bs=1 seek="$offset" conv=notrunc status=none
  if "$qxpack" verify Tampered.exe >tampered.out 2>&1; then cat tampered.out; fail "qxpack verify accepts a byte changed at $offset"; fi
  if [[ $offset != "$checksum" ]] && osslsigncode verify -in Tampered.exe -CAfile cert.pem >/dev/null 2>&1; then
    fail "osslsigncode verify accepts a byte changed at $offset"
  fi
done

# Reproducible: the tree touched a minute apart, built and signed twice.
export SOURCE_DATE_EPOCH=1700000000
for round in 1 2; do
  find tree -exec touch -d "@$(( $(date +%s) - 120 + 60 * round ))" {} +
  build "Repro$round.exe"
  "$qxpack" sign "Repro$round.exe" --pkcs12 publisher.p12 --pass-env QX_DEMO_PASS >/dev/null
done
cmp Repro1.exe Repro2.exe || fail "two builds with SOURCE_DATE_EPOCH differ"
echo "signed_demo_test: signed, verified, installed, uninstalled, tampering rejected, rebuilds identical: passed"
