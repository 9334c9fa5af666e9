#!/usr/bin/env bash
# qxpack build on the six corpus files with 1 worker and with N, timed by
# hyperfine (medians); the setup files must be the same.
#
#   bench/build_speed.sh                  (--best, 1 and 2 workers)
#   JOBS=4 LEVEL= RUNS=9 bench/build_speed.sh
#   QX_CORPUS=DIR bench/build_speed.sh    (a corpus elsewhere; default ../shared/corpus)
#
# Needs hyperfine (apt-get install hyperfine). The machine must have the
# cores free for the figure to mean anything: check the load first.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${QX_CORPUS:-../shared/corpus}
runs=${RUNS:-7}
jobs=${JOBS:-2}
level=${LEVEL---best}
files=(docs-4m.txt wordpad.exe notepad.exe xslt.html stl_algo.h gpl3.txt)
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 2; }
for f in "${files[@]}"; do
  if [[ ! -f $corpus/$f ]]; then
    echo "No benchmark corpus at $corpus (missing $f)." >&2
    echo "Point QX_CORPUS at the corpus folder that sits in ../shared/corpus beside the project checkout." >&2
    exit 2
  fi
done
[[ -x build/host/bin/qxpack && -f build/win32/bin/qxsetup.exe ]] || scripts/build host win32 >/dev/null
out=$PWD/build/bench-build
rm -rf "$out"
mkdir -p "$out"
printf '[Install]\r\nDefDir=Corpus\r\nAppName=Corpus\r\nFileNum=%d\r\n' "${#files[@]}" > "$out/setup.inf"
echo "Bench licence." > "$out/License.txt"
inputs=()
for f in "${files[@]}"; do inputs+=("$corpus/$f"); done
build() {
  echo "$PWD/build/host/bin/qxpack build --stub $PWD/build/win32/bin/qxsetup.exe --script $out/setup.inf" \
    "--license $out/License.txt $level -j $1 -o $out/Setup-$1.exe ${inputs[*]}"
}
hyperfine -N --warmup 1 --runs "$runs" --style none --export-json "$out/build.json" \
  "$(build 1)" "$(build "$jobs")" >/dev/null
cmp -s "$out/Setup-1.exe" "$out/Setup-$jobs.exe" || { echo "-j 1 and -j $jobs give different files" >&2; exit 1; }
python3 - "$out/build.json" "$jobs" "${level:-default level}" <<'EOF'
import json, sys
one, many = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print(f"qxpack build {sys.argv[3]}, six corpus files: -j 1 {one:.3f} s, -j {sys.argv[2]} {many:.3f} s, "
      f"ratio {many / one:.2f}; the files are the same")
EOF
