#!/usr/bin/env bash
# Builds everything and runs every test: the Linux i386 build, the Windows
# DLL under wine, the address/UB sanitizer build, ThreadSanitizer on the
# runtime, valgrind memcheck on every test and helgrind on the concurrency
# and export tests, a bounded fuzz run and a coverage map; it ends with
# the figures of the run (scripts/figures.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh
source scripts/wine-env.sh

step() { printf '\n==== %s\n' "$*"; }

step "Linux i386: build and test"
cmake --preset linux >/dev/null
cmake --build --preset linux
ctest --preset linux
# Kept for the figures at the end: later steps list the tests of this build
# again, which starts a new test log.
cp build/linux/Testing/Temporary/LastTest.log build/linux/ctest-linux.log

step "Windows DLL: build, test under wine"
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows

step "Linux i386 with AddressSanitizer and UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1 ctest --preset asan

step "ThreadSanitizer (native 64-bit): the runtime's concurrency tests, the load mode's reply queue, the information texts host threads read"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target runtime_exports_test runtime_queue_test runtime_stress_test \
  runtime_sessions_list_test runtime_virtual_clock_test hostsim_reply_queue_test \
  transit_info_copy_test hardening_session_info_load_test transit_test_module
ctest --preset tsan
ctest --test-dir build/tsan --output-on-failure \
  -R '^(hostsim_reply_queue_test|transit_info_copy_test|hardening_session_info_load_test)$'

step "valgrind (Linux i386): memcheck on every test, helgrind on the concurrency and export tests"
scripts/valgrind.sh build/linux

if [ -x fuzz/run_fuzz.sh ]; then
  step "Fuzzing (bounded)"
  fuzz/run_fuzz.sh "${FUZZ_SECONDS:-20}"
fi

step "Package: stripped release binaries, exports checked, contents, played where it is unpacked"
scripts/package.sh test >/dev/null
listing="$(tar -tzf dist/transit_scenario-test.tar.gz)"
for file in README.md windows-i686/transit_scenario.dll linux-i386/libtransit_scenario.so \
  include/transit_scenario.h tools/linux-i386/hostsim tools/windows-i686/hostsim.exe \
  examples/normal_call.toml examples/setups/basic.ini \
  docs/setup-reference.md docs/host-integration.md; do
  grep -qx "transit_scenario-test/$file" <<<"$listing" || { echo "package lacks $file" >&2; exit 1; }
done
for doc in setup-tools scenario-files; do
  if [ -f "docs/$doc.md" ] && ! grep -qx "transit_scenario-test/docs/$doc.md" <<<"$listing"; then
    echo "package lacks docs/$doc.md" >&2
    exit 1
  fi
done
# Unpacked in an empty folder, each packed simulator finds the packed module
# of its system with no option and plays every example; its setup tools read
# the packed setups (findings, status 1, are no failure here). Commands in a
# list with || do not stop at a failure by themselves, hence each || exit.
unpacked="$(mktemp -d)"
tar -C "$unpacked" -xzf dist/transit_scenario-test.tar.gz
(
  cd "$unpacked/transit_scenario-test"
  tools/linux-i386/hostsim play examples/*.toml >"$unpacked/play-linux.txt" 2>&1 || exit 1
  wine tools/windows-i686/hostsim.exe play examples/*.toml </dev/null >"$unpacked/play-wine.txt" 2>&1 ||
    exit 1
  for setup in examples/setups/*.ini; do
    tools/linux-i386/hostsim setup check "$setup" >/dev/null || [ $? -eq 1 ] || exit 1
  done
) || { echo "the unpacked package failed; its output is in $unpacked" >&2; exit 1; }
rm -rf "$unpacked"

step "Coverage map (Linux i386, gcov): line and branch coverage per folder"
scripts/coverage.sh

step "Figures"
scripts/figures.sh

step "All tests passed"
