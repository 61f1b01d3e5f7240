#!/usr/bin/env bash
# Coverage as a map: builds the Linux i386 tests with gcov instrumentation
# (build/coverage), runs them, and prints line and branch coverage per
# folder of the module (branches the compiler adds for exceptions and those
# it proves unreachable left out), so that untested error paths show.
# Writes build/coverage/coverage.txt (the table) and
# build/coverage/coverage.html (per file and line).
# Usage: scripts/coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/coverage
flags="-m32 --coverage -O0"
cmake --preset linux -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTS_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-m32 --coverage" -DCMAKE_SHARED_LINKER_FLAGS="-m32 --coverage" >/dev/null
cmake --build "$build"
find "$build" -name '*.gcda' -delete
ctest --test-dir "$build" -j 8 --output-on-failure >"$build/ctest.log" || {
  tail -40 "$build/ctest.log" >&2
  exit 1
}

folders=(platform boundary runtime variables setup session transit testhost hostsim)
filters=()
for folder in "${folders[@]}"; do filters+=(--filter "$folder/"); done
common=(--root . --object-directory "$build" "${filters[@]}" --exclude-throw-branches
  --exclude-unreachable-branches --gcov-ignore-parse-errors)
gcovr "${common[@]}" --json-summary "$build/coverage.json" --html-details "$build/coverage.html" \
  >/dev/null

python3 - "$build/coverage.json" "${folders[@]}" <<'PY' | tee "$build/coverage.txt"
import json, sys
data = json.load(open(sys.argv[1]))
folders = sys.argv[2:]
sums = {f: [0, 0, 0, 0] for f in folders}
for entry in data["files"]:
    top = entry["filename"].split("/")[0]
    if top in sums:
        s = sums[top]
        s[0] += entry["line_covered"]; s[1] += entry["line_total"]
        s[2] += entry["branch_covered"]; s[3] += entry["branch_total"]
def pct(a, b): return f"{100.0 * a / b:5.1f}%" if b else "    -"
print(f"{'folder':10} {'lines':>18} {'branches':>18}")
total = [0, 0, 0, 0]
for f in folders:
    s = sums[f]
    total = [t + v for t, v in zip(total, s)]
    print(f"{f:10} {pct(s[0], s[1])} {s[0]:5}/{s[1]:<5} {pct(s[2], s[3])} {s[2]:5}/{s[3]:<5}")
print(f"{'all':10} {pct(total[0], total[1])} {total[0]:5}/{total[1]:<5} "
      f"{pct(total[2], total[3])} {total[2]:5}/{total[3]:<5}")
PY
