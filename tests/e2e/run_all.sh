#!/usr/bin/env bash
# Runs every end-to-end scenario of the real stub under Wine, one after the
# other, each in its own prefix and on its own display, and ends with
# "N passed, M failed" (the PASS and FAIL lines of all scenarios). The
# pictures of every page and box stay under build/e2e/ARCH/shots/.
#
# Which Wine runs the scenarios, in this order:
#   1. 32-bit Wine, where it runs natively: the shipped build (build/win32)
#      in a win32 prefix;
#   2. where it does not, and ../shared/tools/qemu32/recipe.sh is there and
#      we are root (or may use sudo): 32-bit Wine under user-mode emulation,
#      set up by the recipe for this run and removed again at its end, with
#      the shipped build as in 1 (time limits stretched threefold);
#   3. otherwise 64-bit Wine, with the same sources built as a 64-bit
#      program (build/win64) in a win64 prefix.
# E2E_ARCH=win32 forces 1 or 2, E2E_ARCH=win64 forces 3. When nothing can
# run, or a tool the scenarios need is missing, the run is reported as
# skipped, with the reason.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh

# E2E_SCENARIOS (names separated by blanks) runs some of them only.
read -r -a SCENARIOS <<<"${E2E_SCENARIOS:-resources bare_stub install back browse cancel exit_setup licence_missing background uninstall big_install dll_registration reinstall script_attributes long_directory signed large}"

trap emulation_undo EXIT
trap "exit 130" INT TERM
forced="${E2E_ARCH:-}"
how=""
runs() { "$1" --version >/dev/null 2>&1; }
if [[ "$forced" == win64 ]]; then
  runs /usr/lib/wine/wine64 && how="64-bit Wine, as E2E_ARCH asks: the 64-bit build of the stub (build/win64) in a win64 prefix"
elif runs /usr/lib/wine/wine; then
  how="32-bit Wine, natively: the shipped stub (build/win32) in a win32 prefix"
  E2E_ARCH=win32
elif emulation_possible; then
  echo "NOTE: 32-bit Wine cannot run natively; setting up user-mode emulation with $E2E_RECIPE"
  if emulation_setup; then
    how="32-bit Wine under user-mode emulation (qemu-i386): the shipped stub (build/win32) in a win32 prefix"
    E2E_ARCH=win32
    E2E_SLOW=3
  else
    echo "NOTE: the emulation did not work (see $E2E_TOP/qemu32.log)"
    emulation_undo
  fi
fi
if [[ -z "$how" && -z "$forced" ]] && runs /usr/lib/wine/wine64; then
  how="64-bit Wine, as 32-bit Wine cannot run here: the 64-bit build of the stub (build/win64) in a win64 prefix"
  E2E_ARCH=win64
fi
if [[ -z "$how" ]]; then
  echo "SKIP: end-to-end tests under Wine: ${forced:-no} Wine that can run here${forced:+ (E2E_ARCH=$forced)}"
  exit 0
fi
echo "NOTE: end-to-end runs use $how"
export E2E_ARCH E2E_SLOW
wine_setup_arch

missing=()
for tool in Xvfb xdotool import convert python3 strings cmp wineserver; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "SKIP: end-to-end tests under Wine: missing ${missing[*]} (scripts/deps --wine installs them)"
  exit 0
fi

passed=0
failed=0
note_fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
if [[ ! -f "$E2E_STUB" || ! -f "$E2E_PROBE" ]]; then
  note_fail "no stub or probe in build/$E2E_ARCH/bin (scripts/build $E2E_ARCH builds them)"
elif [[ ! -x build/host/bin/qxpack ]]; then
  note_fail "no build/host/bin/qxpack to encode the sample files (scripts/build host builds it)"
elif ! wine_template; then
  failed=$((failed + 1))
else
  for scenario in "${SCENARIOS[@]}"; do
    output=$(timeout "$(stretch 240)" bash "tests/e2e/$scenario.sh" 2>&1)
    status=$?
    echo "$output"
    scenario_passed=$(grep -c '^PASS:' <<<"$output")
    scenario_failed=$(grep -c '^FAIL:' <<<"$output")
    passed=$((passed + scenario_passed))
    failed=$((failed + scenario_failed))
    if [[ $status -ne 0 && $scenario_failed -eq 0 ]]; then
      note_fail "$scenario: ended with status $status without a FAIL line"
    fi
  done
fi
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
