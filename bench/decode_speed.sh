#!/usr/bin/env bash
# Decoder throughput in process: the fast decoder against the literal one
# (bench/lzhuf_literal.*) on every file of the corpus, encoded by qxpack,
# with both decoders compiled by the same compiler with the same flags:
#
#   1. the host build's flags (-O2), build/host/bin/decode_bench;
#   2. the stub's flags (-Os and the rest, read from the win32 build's
#      compile commands), on the host;
#   3. the stub's compiler and flags (MinGW i686), under Wine, where Wine can
#      run 32-bit programs.
#
#   bench/decode_speed.sh                 (fastest of 15 rounds each)
#   ROUNDS=31 bench/decode_speed.sh
#   CALLGRIND=1 bench/decode_speed.sh     (also instructions, for 1 and 2)
#   QX_CORPUS=DIR bench/decode_speed.sh   (a corpus elsewhere; default ../shared/corpus)
#
# Wall-clock figures are only as quiet as the machine: check the load first.
# Every run compares the two decoders' outputs and stops when they differ.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${QX_CORPUS:-../shared/corpus}
rounds=${ROUNDS:-15}
files=(docs-4m.txt wordpad.exe notepad.exe xslt.html stl_algo.h gpl3.txt)
for f in "${files[@]}"; do
  if [[ ! -f $corpus/$f ]]; then
    echo "No benchmark corpus at $corpus (missing $f)." >&2
    echo "Point QX_CORPUS at the corpus folder that sits in ../shared/corpus beside the project checkout." >&2
    exit 2
  fi
done

[[ -x build/host/bin/decode_bench && -f build/win32/compile_commands.json ]] || scripts/build host win32 >/dev/null
cmake --build build/host --target decode_bench qxpack >/dev/null

out=build/bench-decode
mkdir -p "$out"
inputs=()
for f in "${files[@]}"; do
  build/host/bin/qxpack lzhuf encode "$corpus/$f" "$out/$f.lzh"
  inputs+=("$out/$f.lzh")
done

# The stub's compile command for the decoder, as "compiler flags..." without
# the output, the source, the compile-only switch and the include list
# (the sources' own folder is given instead).
stub_flags() {
  python3 - "$PWD/build/win32/compile_commands.json" <<'EOF'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith("src/payload/lzhuf_decode.cpp"):
        args = shlex.split(entry["command"])
        kept, skip = [], False
        for a in args:
            if skip:
                skip = False
            elif a == "-o":
                skip = True
            elif a != "-c" and not a.startswith("@") and not a.endswith("lzhuf_decode.cpp"):
                kept.append(a)
        print(shlex.join(kept))
EOF
}
read -r -a stub < <(stub_flags)
flags=("${stub[@]:1}")
# Both decoders with the given compiler and flags; the harness and the link
# with the same compiler's usual options.
build_bench() {
  local cxx=$1 exe=$2
  shift 2
  local objs=()
  for src in src/payload/lzhuf_decode.cpp src/payload/lzhuf_tree.cpp bench/lzhuf_literal.cpp; do
    local obj
    obj="$out/$(basename "$src" .cpp)-$(basename "$exe").o"
    "$cxx" "${flags[@]}" -Isrc -Ibench -c "$src" -o "$obj"
    objs+=("$obj")
  done
  "$cxx" -std=c++20 -O2 -Isrc -Ibench "$@" bench/decode_bench.cpp "${objs[@]}" -o "$exe"
}

echo "== host build (-O2): build/host/bin/decode_bench"
build/host/bin/decode_bench --rounds "$rounds" "${inputs[@]}"

echo "== the stub's flags on the host: ${flags[*]}"
build_bench g++ "$out/decode_bench_small"
"$out/decode_bench_small" --rounds "$rounds" "${inputs[@]}"

if [[ ${CALLGRIND:-0} == 1 ]]; then
  echo "== instructions in the decode calls (callgrind)"
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$2" "$1" --only "$3" "$4" 2>&1 |
      awk '/I +refs/ { gsub(",", "", $NF); print $NF }'
  }
  for exe in build/host/bin/decode_bench "$out/decode_bench_small"; do
    for input in "${inputs[@]}"; do
      lit=$(instructions "$exe" 'literal::Decode*' literal "$input")
      fast=$(instructions "$exe" 'lzhuf::Decode*' fast "$input")
      awk -v e="$(basename "$exe")" -v f="$(basename "$input")" -v l="$lit" -v q="$fast" \
        'BEGIN { printf "%-18s %-16s literal %12d  fast %12d  %.2fx\n", e, f, l, q, l / q }'
    done
  done
fi

echo "== the stub's compiler and flags (${stub[0]}) under Wine"
wine=$(command -v /usr/lib/wine/wine || command -v wine || true)
if [[ -z $wine ]] || ! "$wine" --version >/dev/null 2>&1; then
  echo "skipped: no 32-bit Wine here; the host figures with the stub's flags stand in"
  exit 0
fi
build_bench "${stub[0]}" "$out/decode_bench.exe" -static
export WINEPREFIX=${WINEPREFIX:-$PWD/build/bench-wine} WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" "$out/decode_bench.exe" --rounds "$rounds" "${inputs[@]}"
