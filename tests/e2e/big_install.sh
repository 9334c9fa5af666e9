#!/usr/bin/env bash
# An installation of a payload of more than 4 MB (a text and a program-like
# binary, made here) through the wizard. Checks that the files arrive whole,
# and reports how long the program took from Finish to the closing question,
# next to the host decoder's time for the same records (qxpack extract).
# The times are reported, not checked: take them from a native Wine run,
# since under emulation every time is several times longer.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/wizard.sh
scenario_begin big_install

dir="$E2E_ROOT/big"
rm -rf "$dir"
mkdir -p "$dir/files"
python3 - "$dir/files" "$E2E_STUB" <<'EOF'
import random, sys
folder, stub = sys.argv[1], open(sys.argv[2], "rb").read()
rng = random.Random(4)
words = ["".join(rng.choice("etaoinshrdlucmfwypvbgk") for _ in range(rng.randint(2, 9))) for _ in range(3000)]
lines, size = [], 0
while size < 3_300_000:
    line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + "\r\n"
    lines.append(line)
    size += len(line)
open(f"{folder}/Manual.txt", "w", newline="").write("".join(lines))
# The stub's own bytes, copied again and again with some bytes changed, as
# programs and their data repeat themselves.
data = bytearray()
while len(data) < 1_300_000:
    piece = bytearray(stub)
    for _ in range(200):
        piece[rng.randrange(len(piece))] = rng.randrange(256)
    data += piece
open(f"{folder}/Engine.dll", "wb").write(bytes(data[:1_300_000]))
EOF
printf '%s\r\n' '[Install]' 'DefDir=Big' 'AppName=Big' 'AppBy=Big Software' 'CompReg=BigSoft' 'VerNum=1.0' \
  'FileNum=2' '' '[Copymode]' 'filea=1' 'fileb=1' >"$dir/script.inf"
printf 'Big licence.\r\n' >"$dir/licence.txt"
python3 tests/e2e/make_setup.py "$E2E_STUB" "$dir/BigSetup.exe" "$dir/script.inf" "$dir/licence.txt" \
  "Manual.txt=$dir/files/Manual.txt" "Engine.dll=$dir/files/Engine.dll" >&2
payload=$(($(stat -c %s "$dir/files/Manual.txt") + $(stat -c %s "$dir/files/Engine.dll")))

now() { date +%s%N; }
installed=""
if wizard_start "$dir/BigSetup.exe" && wizard_press next && licence_accept && wizard_page 1 where &&
  wizard_press next && wizard_page 2 finish; then
  start=$(now)
  wizard_press finish
  if id=$(WINDOW_WAIT=120 window_wait "Setup Complete"); then
    installed=$(($(now) - start))
    shot box-Setup-Complete
    window_answer "$id" n || fail "the closing question did not close"
  else
    fail "no closing question after Finish"
  fi
fi
code=$(program_wait 120)
check "setup ends with exit code 0 (got $code)" test "$code" = 0
target="$PREFIX/drive_c/Program Files/Big"
check "Manual.txt is installed whole" cmp -s "$dir/files/Manual.txt" "$target/Manual.txt"
check "Engine.dll is installed whole" cmp -s "$dir/files/Engine.dll" "$target/Engine.dll"

start=$(now)
build/host/bin/qxpack extract "$dir/BigSetup.exe" "$dir/extracted" >/dev/null
host=$(($(now) - start))
check "the host decoder gives the same files" cmp -s "$dir/files/Engine.dll" "$dir/extracted/Engine.dll"
if [[ -n "$installed" ]]; then
  echo "NOTE: big_install: $payload bytes in 2 records ($E2E_ARCH, times stretched $E2E_SLOW-fold):" \
    "Finish to the closing question $((installed / 1000000)) ms under Wine (whole installation, polled every" \
    "0.1 s); the host decoder (qxpack extract, process included) $((host / 1000000)) ms"
fi
