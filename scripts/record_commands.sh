#!/usr/bin/env bash
# Records everything the module shows its host (every command record byte
# for byte, so every log line and published text; the results of the
# exports; the session information texts) while the host simulator plays
# every example and a fixed load run, and compares two modules' records.
#   scripts/record_commands.sh MODULE [OUT]      record one module into OUT (default: stdout)
#   scripts/record_commands.sh --compare A B     record both, print the difference; exit 1 if any
# MODULE is the path of a built libtransit_scenario.so (Linux i386), e.g.
# one built from an earlier tree. The host simulator and the recorder are
# this tree's (build/linux), so both modules meet the same host.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/linux/bin
[ -x "$bin/hostsim" ] && [ -f "$bin/libcommand_recorder.so" ] ||
  { echo "build first: cmake --preset linux && cmake --build --preset linux" >&2; exit 2; }
recorder=$PWD/$bin/libcommand_recorder.so

record() {
  local module out
  module=$(realpath "$1") out=$2
  [ -f "$module" ] || { echo "no module at $1" >&2; exit 2; }
  : >"$out"
  export COMMAND_RECORDER_MODULE=$module COMMAND_RECORDER_OUT=$out
  for file in examples/*.toml; do
    echo "=== $file" >>"$out"
    "$bin/hostsim" play --quiet --no-diagrams --module "$recorder" "$file" >/dev/null
  done
  # One host thread: every session gets its messages in the same order in
  # every run (the recorder writes each session's lines together).
  echo "=== load" >>"$out"
  COMMAND_RECORDER_MASK_CONTEXT=1 "$bin/hostsim" load --module "$recorder" --calls 300 --threads 1 --window 100 --rounds 1 \
    --idle 20 >/dev/null
}

if [ "${1:-}" = --compare ]; then
  [ $# -eq 3 ] || { echo "usage: $0 --compare MODULE_A MODULE_B" >&2; exit 2; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  record "$2" "$work/a"
  record "$3" "$work/b"
  commands=$(grep -c '^C ' "$work/a" || true)
  logs=$(grep -c '^C 20010003 ' "$work/a" || true)
  texts=$(grep -c '^C 2001000b ' "$work/a" || true)
  if diff -u --label "$2" --label "$3" "$work/a" "$work/b" >"$work/diff"; then
    echo "no difference: $commands command records ($logs log lines, $texts published texts)"
  else
    head -n 200 "$work/diff"
    echo "differences: $(grep -c '^[-+][^-+]' "$work/diff") lines of $commands command records"
    exit 1
  fi
else
  [ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 MODULE [OUT]" >&2; exit 2; }
  if [ $# -eq 2 ]; then record "$1" "$2"; else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    record "$1" "$work/out"
    cat "$work/out"
  fi
fi
