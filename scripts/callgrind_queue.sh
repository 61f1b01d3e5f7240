#!/usr/bin/env bash
# Instructions per message of the message path alone, counted by callgrind
# (repeatable run to run, unlike times): bench_queue delivers N and then 2N
# messages from one host thread, in bursts of 256 that the worker handles
# before the next, to a session that only counts them; the difference,
# divided by N, is what one more message costs, free of the start-up. Split into the host thread's enqueue (autoProcessMessage) and
# the worker (its loop, with the counting session's Dispatch and the burst's
# one sync message), for records of 64 bytes and of 1 KiB.
#   scripts/callgrind_queue.sh [N]     (default 20000; Linux i386 build)
set -euo pipefail
cd "$(dirname "$0")/.."
messages=${1:-20000}
bin=build/linux/bin/bench_queue
[ -x "$bin" ] || { echo "build first: cmake --preset linux && cmake --build --preset linux" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inclusive instruction counts of the worker's loop and of the enqueue.
measure() {
  local n=$1 size=$2 out="$work/cg.$1.$2"
  valgrind --tool=callgrind --callgrind-out-file="$out" "$bin" "$n" 1 10 "count-$size" \
    >/dev/null 2>&1
  callgrind_annotate --inclusive=yes "$out" 2>/dev/null | awk '
    function count(s) { gsub(",", "", s); return s + 0 }
    # A function may be listed twice (by its file and as ???): the largest
    # count counts.
    function keep(old, s) { s = count(s); return s > old ? s : old }
    /:tAutoSessionsList::Execute\(\)( |$)/ { worker = keep(worker, $1) }
    /:autoProcessMessage( |$)/ { enqueue = keep(enqueue, $1) }
    END { print worker + 0, enqueue + 0 }'
}

echo "instructions per message (callgrind, $messages and $((messages * 2)) messages, one host thread):"
for size in 64 1024; do
  read -r w1 e1 < <(measure "$messages" "$size")
  read -r w2 e2 < <(measure $((messages * 2)) "$size")
  printf '  %4s-byte records: enqueue (autoProcessMessage) %d, worker %d\n' "$size" \
    $(( (e2 - e1) / messages )) $(( (w2 - w1) / messages ))
done
