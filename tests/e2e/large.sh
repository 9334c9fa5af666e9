#!/usr/bin/env bash
# A setup of 5,000 small files, a fifth of them one and two directories
# deep: far more than the log's letters "a" to 0xFF can name. Installed
# through the wizard into the proposed directory, then removed through the
# registered command. Every file arrives, the log's file entries run on past
# the last letter, and afterwards only the uninstaller itself remains.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
scenario_begin large

count=5000
work="$E2E_ROOT/large"
rm -rf "$work"
mkdir -p "$work/files/sub/deep"
names=()
for ((i = 1; i <= count; ++i)); do
  name="f$i.txt"
  ((i % 5 == 0)) && name="sub/f$i.txt"
  ((i % 10 == 0)) && name="sub/deep/f$i.txt"
  printf 'file %d\r\n' "$i" >"$work/files/$name"
  names+=("$name")
done
printf '%s\r\n' '[Install]' 'DefDir=Large' 'AppName=Large' "FileNum=$count" '' \
  '[Links]' 'linka=f1.txt' 'linkfilea=Large.LNK' >"$work/script.inf"
printf 'Large licence.\r\n' >"$work/licence.txt"
qxpack="$PWD/build/host/bin/qxpack"
if ! (cd "$work/files" && "$qxpack" build --script ../script.inf --license ../licence.txt --root . \
  --stub "$E2E_STUB" -o ../LargeSetup.exe "${names[@]}" >/dev/null); then
  fail "qxpack build could not pack the $count files"
  exit
fi

files_before=$(drive_listing)
dir=$(c_path 'C:\Program Files\Large')
WIZARD_WAIT=180 wizard_install "$work/LargeSetup.exe" "" "Setup Complete=n"

check "all $count files are installed" test "$(find "$dir" -name 'f*.txt' | wc -l)" = "$count"
check "a file two directories deep holds its record" cmp -s "$work/files/sub/deep/f5000.txt" "$dir/sub/deep/f5000.txt"
# Every file, the licence, the log itself and the shortcut: 5,003 entries,
# from "filea" to "file" 0xFF "05003"; one "dire" entry per directory level.
log="$dir/Uninstal.inf"
check "the log holds $((count + 3)) file entries" test "$(grep -ac '^file' "$log")" = "$((count + 3))"
check "the log's last file entry is file 0xFF 05003" grep -aq "^file$(printf '\xff')05003=" "$log"
check "the log holds one dire entry per directory level" test "$(grep -ac '^dire' "$log")" = "$((count / 5 + count / 10))"

command=$(python3 tests/e2e/prefix_read.py reg "$PREFIX/system.reg" \
  'Software\Microsoft\Windows\CurrentVersion\Uninstall\Large' | sed -n 's/^UninstallString=//p')
if [[ -z "$command" ]]; then
  fail "no UninstallString was registered"
  exit
fi
read -r -a words <<<"$command"
program_start_seen uninstall_box "${words[@]}"
ANSWERED=""
WINDOW_WAIT=120 answer "Uninstall" Return "confirmation" && WINDOW_WAIT=120 answer "Uninstall" Return "report"
code=$(program_wait 120)
check "the uninstaller ends with exit code 0 (got $code)" test "$code" = 0
check_boxes "it asks, then reports the removal without leftovers" \
  "Are you sure you want to completely|remove Large from your computer?" \
  "Large has been uninstalled."
check_same "every file and directory is gone; only Qxunins3.exe remains" \
  "$(printf '%s\n%s\n' "$files_before" "./windows/Qxunins3.exe" | sort)" "$(drive_listing)"
