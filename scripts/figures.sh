#!/usr/bin/env bash
# The hardening figures of the last test run, gathered from what its steps
# left in build/: valgrind's verdicts, the allocation-failure walks, the
# bounded fuzz runs and the coverage map. Printed at the end of
# scripts/test.sh; runs on its own after it as well.
set -uo pipefail
cd "$(dirname "$0")/.."

echo "-- valgrind (build/linux/valgrind/summary.txt)"
summary=build/linux/valgrind/summary.txt
if [ -f "$summary" ]; then
  awk '
    { runs[$1]++; if ($3 != "ok") failed[$1]++; errors[$1] += $5 }
    $1 == "memcheck" { definite += $8; indirect += $12 }
    END {
      printf "memcheck: %d runs, %d failed, %d errors, %d B definitely and %d B indirectly lost\n",
             runs["memcheck"], failed["memcheck"], errors["memcheck"], definite, indirect
      printf "helgrind: %d runs, %d failed, %d errors\n", runs["helgrind"], failed["helgrind"],
             errors["helgrind"]
    }' "$summary"
else
  echo "not run"
fi

echo "-- allocation failures (every allocation of each operation failed once)"
walks=build/linux/bin/hardening_alloc_failure_test
if [ -x "$walks" ]; then
  "$walks" --gtest_brief=1 | sed -n 's/^\[ figures  \] //p' | grep "each failed once" |
    awk -F': ' '{ n[$1] += $2 + 0; w[$1]++ } END { for (k in n) printf "%-56s %4d walks, %5d allocations\n", k, w[k], n[k] }' |
    sort
else
  echo "not built"
fi

echo "-- fuzzing (bounded runs of this test command)"
found=0
for log in build/fuzz/*.log; do
  [ -f "$log" ] || continue
  found=1
  target=$(basename "$log" .log)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  rate="?"
  if [ -n "${runs:-}" ] && [ -n "${seconds:-}" ] && [ "$seconds" -gt 0 ]; then
    rate=$((runs / seconds))
  fi
  printf '%-28s %10s executions in %4ss, %8s exec/s, %6s edges, %6s features\n' "$target" \
    "${runs:-?}" "${seconds:-?}" "$rate" "${cov:-?}" "${ft:-?}"
done
[ $found -eq 1 ] || echo "not run"
echo "(the long runs by hand, over ten million executions per target: docs/hardening.md)"

echo "-- coverage (build/coverage/coverage.txt)"
if [ -f build/coverage/coverage.txt ]; then cat build/coverage/coverage.txt; else echo "not run"; fi

echo "-- soak with live reload (simulator_soak of the last Linux i386 test run)"
log=build/linux/ctest-linux.log
if [ -f "$log" ] && grep -q "^hostsim soak:" "$log"; then
  awk '/^hostsim soak:/ { n = 8 } n > 0 { print; n-- }' "$log"
else
  echo "not run"
fi
