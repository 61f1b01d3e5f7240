#!/usr/bin/env bash
# Builds the fuzz preset (clang, native 64-bit, libFuzzer with ASan and
# UBSan) and the fuzz-i386 preset (the message path, which needs the
# module's 32-bit layout), and runs each fuzz target for a bounded time.
# Usage: fuzz/run_fuzz.sh [seconds per target, default 20]
# New inputs go to build/fuzz/corpus/<target>/ (the seed corpus in
# fuzz/corpus/<target>/ is only read); crashes go to
# build/fuzz/artifacts/<target>/. Exits non-zero when a target fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_setup_reader fuzz_masks
cmake --preset fuzz-i386 >/dev/null
cmake --build --preset fuzz-i386 --target fuzz_transit_messages

declare -A max_len=([fuzz_setup_reader]=65536 [fuzz_masks]=4096 [fuzz_transit_messages]=20000)
declare -A binary=([fuzz_setup_reader]=build/fuzz/bin/fuzz_setup_reader
  [fuzz_masks]=build/fuzz/bin/fuzz_masks
  [fuzz_transit_messages]=build/fuzz-i386/bin/fuzz_transit_messages)
status=0
for target in fuzz_setup_reader fuzz_masks fuzz_transit_messages; do
  seeds="fuzz/corpus/${target#fuzz_}"
  work="build/fuzz/corpus/$target"
  artifacts="build/fuzz/artifacts/$target"
  mkdir -p "$work" "$artifacts"
  echo "==== $target: ${seconds}s"
  if ! "${binary[$target]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="${max_len[$target]}" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$work" "$seeds" 2>"build/fuzz/$target.log"; then
    echo "$target FAILED; see build/fuzz/$target.log and $artifacts/" >&2
    tail -40 "build/fuzz/$target.log" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' \
      "build/fuzz/$target.log" || true
  fi
done
exit $status
