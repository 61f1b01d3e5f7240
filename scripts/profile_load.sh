#!/usr/bin/env bash
# Where the module's worker thread spends its time in a load run: perf
# samples the whole simulator on the CPU clock (no processor counters are
# needed), and the worker's samples (the thread with the most of them in
# the module) are grouped by part and by function.
#   scripts/profile_load.sh [-- LOAD OPTIONS]    (default: --calls 100000 --rounds 1 --idle 0)
# Needs perf (Debian's linux-perf); Linux i386 build.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${1:-}" != -- ] || shift
[ $# -gt 0 ] || set -- --calls 100000 --rounds 1 --idle 0
bin=build/linux/bin/hostsim
[ -x "$bin" ] || { echo "build first: cmake --preset linux && cmake --build --preset linux" >&2; exit 1; }
command -v perf >/dev/null || { echo "perf is not installed (Debian's linux-perf)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

perf record -q -e cpu-clock -F 4999 -o "$work/perf.data" "$bin" load "$@" >"$work/load.txt" 2>&1 ||
  { cat "$work/load.txt" >&2; exit 1; }
grep -E '^(calls/s|offered/s):' "$work/load.txt" || true
perf script -i "$work/perf.data" -F tid,ip,sym,dso 2>/dev/null | awk '
  { tid = $1; s = $0; sub(/^ *[0-9]+ +[0-9a-f]+ /, "", s); line[NR] = s; t[NR] = tid
    if (s ~ /libtransit_scenario/) module[tid]++; all[tid]++ }
  END {
    for (k in module) if (worker == "" || module[k] > module[worker]) worker = k
    total = all[worker]
    for (i = 1; i <= NR; i++) {
      if (t[i] != worker) continue
      s = line[i]; dso = s; sub(/.*\(/, "", dso); sub(/\).*/, "", dso); sub(/.*\//, "", dso)
      sym = s; sub(/ \(.*/, "", sym); sub(/\+0x[0-9a-f]+$/, "", sym)
      if (dso ~ /kernel/)
        part = (sym ~ /futex|sched|switch|wake|ttwu|enqueue_task|dequeue|idle/) ? "kernel: sleeping and waking (futex, scheduler)" : "kernel: other"
      else if (dso ~ /libc/)
        part = (sym ~ /free|malloc|_int_|arena|consolidate|tcache|unlink_chunk|^\.L/) ? "C library: heap" : "C library: other (copies, mutexes, clock)"
      else if (dso ~ /hostsim/) part = "the host (its callback, the clock it serves)"
      else if (sym ~ /tAutoSessionsList|Recent|SessionTable|Semaphore|Queue|Pool|Release|Take/)
        part = "module: worker loop and queue"
      else if (sym ~ /tReentrantLock/) part = "module: locks"
      else if (sym ~ /Log|Prefix|TextBuffer|AppendDec|Compose|Publish|Info|to_chars|DecimalText|AppendAll/)
        part = "module: log lines and information texts"
      else part = "module: handlers, records, setup look-ups"
      parts[part]++; syms[sym " (" dso ")"]++
    }
    printf "worker thread %s: %d samples of the CPU clock\n", worker, total
    for (p in parts) printf "P %6.1f%%  %s\n", 100 * parts[p] / total, p
    for (f in syms) printf "F %6.1f%%  %s\n", 100 * syms[f] / total, f
  }' >"$work/profile.txt"
head -1 "$work/profile.txt"
echo "by part:"
grep '^P' "$work/profile.txt" | cut -c3- | sort -rn
echo "the 20 functions with the most samples:"
grep '^F' "$work/profile.txt" | cut -c3- | sort -rn | head -20
