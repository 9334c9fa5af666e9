#!/usr/bin/env bash
# Decoding as whole processes, start-up included: `qxpack lzhuf decode` on
# the LZHUF file against lhasa on the same stream as the one entry of an
# -lh1- archive, both writing the decoded file, timed by hyperfine (medians).
#
#   bench/process_speed.sh                       (docs-4m.txt and wordpad.exe)
#   RUNS=31 bench/process_speed.sh gpl3.txt ...  (other corpus files)
#   QX_CORPUS=DIR bench/process_speed.sh         (a corpus elsewhere; default ../shared/corpus)
#
# Needs hyperfine and lhasa (apt-get install hyperfine lhasa). Wall-clock
# figures are only as quiet as the machine: check the load first.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${QX_CORPUS:-../shared/corpus}
runs=${RUNS:-15}
files=("$@")
[[ ${#files[@]} -gt 0 ]] || files=(docs-4m.txt wordpad.exe)
for tool in hyperfine lhasa python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install $tool)" >&2; exit 2; }
done
for f in "${files[@]}"; do
  if [[ ! -f $corpus/$f ]]; then
    echo "No benchmark corpus at $corpus (missing $f)." >&2
    echo "Point QX_CORPUS at the corpus folder that sits in ../shared/corpus beside the project checkout." >&2
    exit 2
  fi
done
[[ -x build/host/bin/qxpack ]] || scripts/build host >/dev/null
qxpack=$PWD/build/host/bin/qxpack
out=$PWD/build/bench-process
rm -rf "$out"
mkdir -p "$out/lhasa"

# The stream of an LZHUF file as the one entry of an -lh1- archive (level-0
# header with the original's CRC-16), as the unit tests build it.
wrap_lh1() {
  python3 - "$1" "$2" "$3" <<'EOF'
import struct, sys
lzh, original, archive = sys.argv[1:4]
data = open(lzh, "rb").read()
size, stream = struct.unpack("<I", data[:4])[0], data[4:]
crc = 0
for byte in open(original, "rb").read():
    crc ^= byte
    for _ in range(8):
        crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
name = b"entry.bin"
header = b"-lh1-" + struct.pack("<IIIBBB", len(stream), size, 0x5B8B6000, 0x20, 0, len(name)) + name
header += struct.pack("<H", crc)
with open(archive, "wb") as f:
    f.write(bytes([len(header), sum(header) & 0xFF]) + header + stream + b"\0")
EOF
}

printf '%-12s %12s %12s %8s\n' file qxpack lhasa ratio
for f in "${files[@]}"; do
  "$qxpack" lzhuf encode "$corpus/$f" "$out/$f.lzh"
  wrap_lh1 "$out/$f.lzh" "$corpus/$f" "$out/$f.lha"
  # Both must give the original before they are timed.
  "$qxpack" lzhuf decode "$out/$f.lzh" "$out/$f.out"
  lhasa -xqfw="$out/lhasa" "$out/$f.lha"
  if ! cmp -s "$out/$f.out" "$corpus/$f" || ! cmp -s "$out/lhasa/entry.bin" "$corpus/$f"; then
    echo "$f: a decoder does not give the original back" >&2
    exit 1
  fi
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$out/$f.json" --style none \
    "$qxpack lzhuf decode $out/$f.lzh $out/$f.out" \
    "lhasa -xqfw=$out/lhasa $out/$f.lha" >/dev/null
  python3 - "$out/$f.json" "$f" <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
ours, theirs = (r["median"] * 1000 for r in results)
print(f"{sys.argv[2]:<12} {ours:9.1f} ms {theirs:9.1f} ms {theirs / ours:7.2f}x")
EOF
done
