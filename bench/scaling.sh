#!/usr/bin/env bash
# How time grows with the work, as whole processes timed by hyperfine (medians):
#
#   1. `qxpack lzhuf decode` of 1, 10 and 100 MB of text (the corpus's
#      docs-4m.txt repeated), in nanoseconds per output byte;
#   2. `qxpack simulate install` of setups of 10, 100 and 1,000 files of 1 KB
#      each (and any counts given), in milliseconds per file. A count the
#      uninstall log cannot hold is reported as refused by qxpack build.
#
#   bench/scaling.sh
#   COUNTS="100 1000 5000" RUNS=5 bench/scaling.sh
#   QX_CORPUS=DIR bench/scaling.sh     (a corpus elsewhere; default ../shared/corpus)
#
# Needs hyperfine (apt-get install hyperfine). Wall-clock figures are only as
# quiet as the machine: check the load first.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${QX_CORPUS:-../shared/corpus}
runs=${RUNS:-7}
read -r -a counts <<< "${COUNTS:-10 100 1000}"
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 2; }
if [[ ! -f $corpus/docs-4m.txt ]]; then
  echo "No benchmark corpus at $corpus (missing docs-4m.txt)." >&2
  echo "Point QX_CORPUS at the corpus folder that sits in ../shared/corpus beside the project checkout." >&2
  exit 2
fi
[[ -x build/host/bin/qxpack && -f build/win32/bin/qxsetup.exe ]] || scripts/build host win32 >/dev/null
qxpack=$PWD/build/host/bin/qxpack
stub=$PWD/build/win32/bin/qxsetup.exe
out=$PWD/build/bench-scaling
rm -rf "$out"
mkdir -p "$out"

# Prints the median of a hyperfine JSON export in milliseconds.
median_ms() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["results"][0]["median"] * 1000)' "$1"; }

echo "== qxpack lzhuf decode, text"
printf '%8s %12s %12s\n' MB ms ns/byte
for mb in 1 10 100; do
  python3 - "$corpus/docs-4m.txt" "$out/text-$mb" "$mb" <<'EOF'
import sys
text, path, mb = open(sys.argv[1], "rb").read(), sys.argv[2], int(sys.argv[3])
size = mb * 1000000
open(path, "wb").write((text * (size // len(text) + 1))[:size])
EOF
  "$qxpack" lzhuf encode "$out/text-$mb" "$out/text-$mb.lzh"
  hyperfine -N --warmup 1 --runs "$runs" --style none --export-json "$out/decode-$mb.json" \
    "$qxpack lzhuf decode $out/text-$mb.lzh $out/text-$mb.out" >/dev/null
  cmp -s "$out/text-$mb.out" "$out/text-$mb" || { echo "decoding $mb MB did not give the text back" >&2; exit 1; }
  ms=$(median_ms "$out/decode-$mb.json")
  awk -v mb="$mb" -v ms="$ms" 'BEGIN { printf "%8d %12.1f %12.2f\n", mb, ms, ms * 1e6 / (mb * 1e6) }'
  rm -f "$out/text-$mb" "$out/text-$mb.out"
done

echo "== qxpack simulate install, files of 1 KB"
printf '%8s %12s %12s\n' files ms ms/file
for n in "${counts[@]}"; do
  dir=$out/files-$n
  mkdir -p "$dir/app"
  python3 - "$corpus/docs-4m.txt" "$dir/app" "$n" <<'EOF'
import sys
text, folder, n = open(sys.argv[1], "rb").read(), sys.argv[2], int(sys.argv[3])
for i in range(n):
    start = (i * 1031) % (len(text) - 1024)
    open(f"{folder}/f{i:05d}.txt", "wb").write(text[start:start + 1024])
EOF
  printf '[Install]\r\nDefDir=Scaling\r\nAppName=Scaling\r\nAppBy=Bench\r\nCompReg=Bench\r\nVerNum=1.0\r\nFileNum=%d\r\n' \
    "$n" > "$dir/setup.inf"
  echo "Bench licence." > "$dir/License.txt"
  if ! "$qxpack" build --stub "$stub" --script "$dir/setup.inf" --license "$dir/License.txt" \
      -o "$dir/Setup.exe" "$dir"/app/*.txt > "$dir/build.log" 2>&1; then
    printf '%8d %s\n' "$n" "refused: $(grep -m1 -E 'error|not built' "$dir/build.log" || tail -1 "$dir/build.log")"
    continue
  fi
  hyperfine -N --warmup 1 --runs "$runs" --style none --export-json "$dir/install.json" \
    --prepare "rm -rf $dir/box" \
    "$qxpack simulate install $dir/Setup.exe --root $dir/box --answer 'Setup Complete=no'" >/dev/null
  installed=$(find "$dir/box/drive_c/Program Files/Scaling" -name 'f*.txt' | wc -l)
  [[ $installed == "$n" ]] || { echo "$n files: $installed installed" >&2; exit 1; }
  ms=$(median_ms "$dir/install.json")
  awk -v n="$n" -v ms="$ms" 'BEGIN { printf "%8d %12.1f %12.3f\n", n, ms, ms / n }'
done
