#!/usr/bin/env bash
# Install and uninstall times of setups with many small files, through
# qxpack simulate (the whole program over the host sandbox): the times
# should grow in step with the file count.
#
#   bench/large_setup.sh                 1000, 2000 and 5000 files
#   bench/large_setup.sh 500 8000        other counts
#   RUNS=5 bench/large_setup.sh          fastest of 5 runs per count (default 3)
#   KEEP=1 bench/large_setup.sh          keep the setups and sandboxes, for profiling
#
# Each setup has a tenth of its files one and two directories deep, one DLL,
# two links and both offers, so every family of the log grows. After each
# uninstall nothing of the application may be left.
set -euo pipefail
cd "$(dirname "$0")/.."
qxpack=${QXPACK:-build/host/bin/qxpack}
stub=${STUB:-build/win32/bin/qxsetup.exe}
runs=${RUNS:-3}
[[ -x $qxpack ]] || scripts/build host >/dev/null
[[ -f $stub ]] || scripts/build win32 >/dev/null
tmp=$(mktemp -d)
if [[ -n ${KEEP:-} ]]; then
  echo "work directory: $tmp" >&2
else
  trap 'rm -rf "$tmp"' EXIT
fi
counts=("$@")
((${#counts[@]})) || counts=(1000 2000 5000)

now() { date +%s%N; }

# Makes $tmp/N/Setup.exe with N application files.
make_setup() {
  local n=$1 dir=$tmp/$1
  mkdir -p "$dir/app/sub/deep"
  printf 'Licence.\r\n' > "$dir/License.txt"
  : > "$dir/names"
  for ((i = 1; i <= n; ++i)); do
    local name=f$i.txt
    ((i % 10 == 0)) && name=sub/s$i.txt
    ((i % 20 == 0)) && name=sub/deep/d$i.txt
    ((i == 1)) && name=tool.exe
    ((i == 2)) && name=x.dll
    printf 'file %d\r\n' "$i" > "$dir/app/$name"
    echo "$name" >> "$dir/names"
  done
  printf '[Install]\r\nDefDir=Large\r\nAppName=Large\r\nAppBy=Bench\r\nCompReg=Bench\r\nVerNum=1.0\r\nFileNum=%d\r\ndlla=x.dll\r\nDesk=1\r\nQLaunch=1\r\n\r\n[Links]\r\nlinka=tool.exe\r\nlinkfilea=Large.LNK\r\nlinkb=f3.txt\r\nlinkfileb=Readme.LNK\r\n\r\n' \
    "$n" > "$dir/setup.inf"
  (cd "$dir/app" && xargs "$OLDPWD/$qxpack" build --script ../setup.inf --license ../License.txt --root . \
    --stub "$OLDPWD/$stub" -o ../Setup.exe < ../names > /dev/null)
}

printf '%8s %12s %12s %14s %14s\n' files install_s uninstall_s install_ms/1k uninstall_ms/1k
for n in "${counts[@]}"; do
  make_setup "$n"
  best_in=0 best_un=0
  for ((run = 0; run < runs; ++run)); do
    box=$tmp/$n/box
    rm -rf "$box"
    answers=(--answer 'Add a desktop icon?=yes' --answer 'Add Quick Launch toolbar button?=yes' --answer 'Setup Complete=no')
    start=$(now)
    "$qxpack" simulate install "$tmp/$n/Setup.exe" --root "$box" "${answers[@]}" > /dev/null
    middle=$(now)
    "$qxpack" simulate uninstall --root "$box" --answer 'Uninstall=yes' > /dev/null
    end=$(now)
    if [[ -e "$box/drive_c/Program Files/Large" ]]; then echo "files of $n left after the uninstall" >&2; exit 1; fi
    ((best_in == 0 || middle - start < best_in)) && best_in=$((middle - start))
    ((best_un == 0 || end - middle < best_un)) && best_un=$((end - middle))
  done
  awk -v n="$n" -v i="$best_in" -v u="$best_un" \
    'BEGIN { printf "%8d %12.3f %12.3f %14.1f %14.1f\n", n, i/1e9, u/1e9, i/1e6/(n/1000), u/1e6/(n/1000) }'
done
