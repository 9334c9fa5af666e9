#!/usr/bin/env bash
# The Debian package used without the source tree: unpacked with dpkg -x into
# an empty directory, its qxpack starts a script for a copy of the sample
# application, builds it with the packaged stub (found without --stub), lists,
# verifies and installs it in the sandbox; the man page is there.
# Usage: tests/package/deb_test.sh build/package/qxsetup_*.deb
set -euo pipefail
deb=$(realpath "$1")
source_tree=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

dpkg -x "$deb" "$work/root"
qxpack="$work/root/usr/bin/qxpack"
stub="$work/root/usr/share/qxsetup/qxsetup.exe"
[[ -x "$qxpack" ]] || fail "no usr/bin/qxpack in the package"
[[ -f "$stub" ]] || fail "no usr/share/qxsetup/qxsetup.exe in the package"
[[ -f "$work/root/usr/share/man/man1/qxpack.1.gz" ]] || fail "no man page in the package"
zcat "$work/root/usr/share/man/man1/qxpack.1.gz" | grep -q '^\.SH EXAMPLES' || fail "the man page has no examples"
[[ $(zcat "$work/root/usr/share/man/man1/qxpack.1.gz" | grep -c 'sign, verify and simulate') == 1 ]] ||
  fail "the man page says what qxpack is more than once"

# The application, copied out of the source tree; from here on nothing names it.
# Its own script is left behind: init writes a new one.
cp -r "$source_tree/examples/hello" "$work/hello"
rm "$work/hello/setup.inf"
cd "$work"
run() { env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8 "$qxpack" "$@"; }

version=$(run --version)
[[ "$version" == "qxpack $(dpkg-deb -f "$deb" Version)" ]] || fail "qxpack --version says '$version'"
run init hello --app Hello --by "Example Publisher" --version 1.0.0 -o setup.inf >init.out
build_command=$(sed -n 's/^  qxpack build //p' init.out)
[[ "$build_command" == *"--license hello/License.txt"* ]] || fail "init printed no build command with the licence: $build_command"
eval "run build $build_command" >build.out
grep -q "^stub $(stat -c %s "$stub") bytes" build.out || fail "build did not use the packaged stub: $(tail -1 build.out)"
run list Setup.exe >list.out
grep -q 'doc\\readme.txt' list.out || fail "list does not show doc\\readme.txt"
run verify --strict Setup.exe
run simulate install Setup.exe --root box --answer "Setup Complete=no" >install.out
[[ -f "box/drive_c/Program Files/Hello/hello.exe" ]] || fail "the simulated install wrote no hello.exe"
cmp -s "box/drive_c/windows/Qxunins3.exe" "$stub" || fail "the uninstaller is not the packaged stub"
echo "deb_test: $(basename "$deb"): init, build, list, verify and install from the unpacked package: passed"
