#!/usr/bin/env bash
# Runs every test program of a Linux i386 build under valgrind memcheck (no
# error, no definitely or indirectly lost block) and the concurrency and
# export tests under helgrind (no race, no lock misuse), several at a time.
# Suppressions, each explained, are in scripts/valgrind.supp. Prints one
# line per run and writes them to <build>/valgrind/summary.txt; exits
# non-zero when any run fails. Logs: <build>/valgrind/<tool>.<program>.log.
# Usage: scripts/valgrind.sh [build dir, default build/linux]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/linux}"
out="$build/valgrind"
rm -rf "$out"
mkdir -p "$out"
jobs="${VALGRIND_JOBS:-6}"

# Every test CTest runs with a program of this build (the export check is
# a CMake script, not a program of ours): "<name> <command line>" lines.
tests=$(ctest --test-dir "$build" -N -V | awk -v bin="/$build/bin/" '
  /: Test command: / { n = $1; sub(/:$/, "", n); line = $0; sub(/^[0-9]+: Test command: /, "", line)
                       if (index(line, bin)) command[n] = line }
  /^ *Test +#[0-9]+: / { n = $2; sub(/^#/, "", n); sub(/:$/, "", n)
                         if (n in command) print $3, command[n] }')
helgrind_tests=" runtime_stress_test runtime_exports_test runtime_queue_test runtime_sessions_list_test "
helgrind_tests+="session_exports_test "
helgrind_tests+="transit_shutdown_test hardening_hostile_arguments_test hardening_session_info_load_test "
helgrind_tests+="transit_info_copy_test "

run() {
  local tool=$1 name=$2 log status
  shift 2
  local -a command=("$@")
  # A test program without arguments is a GoogleTest program, which must
  # pass; a program with arguments (the simulator) may be expected to exit
  # with a failure status, which CTest judges in its own run: here only
  # valgrind's verdict (status 97) and a death by signal count.
  local gtest=0
  if [ ${#command[@]} -eq 1 ]; then
    command+=(--gtest_brief=1)
    gtest=1
  fi
  # The explorer's every order of events at depth 2 takes minutes under
  # valgrind; depth 1 walks the same code paths with fewer combinations.
  case "$name" in
    explorer_transit_*) command=("${command[0]}" --flow "${name#explorer_transit_}" --depth 1) ;;
  esac
  # The soak's calls run some fifty times slower under valgrind: a tenth of
  # them still reloads the setup hundreds of times.
  [ "$name" != simulator_soak ] || command=("${command[0]}" soak --calls 2000 --seed 7)
  log="$out/$tool.$name.log"
  local common=(--error-exitcode=97 --suppressions=scripts/valgrind.supp --log-file="$log")
  local options
  if [ "$tool" = memcheck ]; then
    # The allocation-failure tests bring their own operator new; memcheck
    # must leave it in place (it still sees the C heap beneath it).
    options=(--tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect
      --errors-for-leak-kinds=definite,indirect --soname-synonyms=somalloc=nouserintercepts)
  else
    options=(--tool=helgrind)
  fi
  status=0
  valgrind "${options[@]}" "${common[@]}" "${command[@]}" >"$out/$tool.$name.out" 2>&1 ||
    status=$?
  local errors definite indirect
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -1)
  definite=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tail -1)
  indirect=$(sed -n 's/.*indirectly lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tail -1)
  local verdict=ok
  if [ "$status" -eq 97 ] || [ "$status" -ge 128 ] || { [ $gtest -eq 1 ] && [ "$status" -ne 0 ]; }; then
    verdict=FAILED
  fi
  if [ "$tool" = memcheck ]; then
    printf '%-8s %-36s %-6s errors %s, definitely lost %s B, indirectly lost %s B\n' "$tool" "$name" \
      "$verdict" "${errors:-?}" "${definite:-0}" "${indirect:-0}"
  else
    printf '%-8s %-36s %-6s errors %s\n' "$tool" "$name" "$verdict" "${errors:-?}"
  fi
}
export -f run
export out

# Beside the tests: one round of the simulator's load mode (many calls at
# once from two host threads through the shipped module).
if [ -x "$build/bin/hostsim" ]; then
  tests+=$'\n'"simulator_load $PWD/$build/bin/hostsim load --calls 2000 --threads 2 --window 200"
  tests+=" --talk 5 --idle 0 --rounds 1"
fi

{
  while read -r name command; do
    echo "memcheck $name $command"
    case "$helgrind_tests" in *" $name "*) echo "helgrind $name $command" ;; esac
  done <<<"$tests"
} | xargs -P "$jobs" -L 1 bash -c 'run "$@"' run | sort | tee "$out/summary.txt"

if grep -q FAILED "$out/summary.txt"; then
  echo "valgrind: failures; see the logs in $out" >&2
  for log in $(grep FAILED "$out/summary.txt" | awk '{print $1 "." $2 ".log"}'); do
    echo "---- $log" >&2
    grep -v "^==[0-9]*== *$" "$out/$log" | head -60 >&2
  done
  exit 1
fi
