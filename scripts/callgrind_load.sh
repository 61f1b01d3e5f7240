#!/usr/bin/env bash
# Instructions per call of the module, counted by callgrind (repeatable run
# to run, unlike times): hostsim load plays N and then 2N calls on one host
# thread; the difference, divided by N, is what one more call costs, free
# of the start-up. Split into the module's worker (message handling without
# the host's callback), the enqueue (autoProcessMessage), the opening
# (autoOpenSession, with the commands of Open) and the host's callback,
# with the enqueue also per message and each part beside its target.
#   scripts/callgrind_load.sh [N] [BIN]   (default 1000 calls; BIN the folder
#                                          of the simulator and module, default
#                                          this tree's Linux i386 build; give
#                                          another tree's to count a reference)
set -euo pipefail
cd "$(dirname "$0")/.."
calls=${1:-1000}
bin=${2:-build/linux/bin}/hostsim
[ -x "$bin" ] || { echo "build first: cmake --preset linux && cmake --build --preset linux" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inclusive instruction counts of the functions named.
measure() {
  local n=$1 out="$work/cg.$1"
  valgrind --tool=callgrind --callgrind-out-file="$out" "$bin" load --calls "$n" --threads 1 \
    --rounds 1 --idle 0 >"$work/load.$n" 2>&1
  callgrind_annotate --inclusive=yes "$out" 2>/dev/null | awk '
    function count(s) { gsub(",", "", s); return s + 0 }
    /PROGRAM TOTALS/ { total = count($1) }
    # A function may be listed twice (by its file and as ???), and the
    # object in brackets only where it changes: the largest count counts.
    # The host callback is listed under two file names; the figures have
    # always taken the smaller.
    function keep(old, s) { s = count(s); return s > old ? s : old }
    function least(old, s) { s = count(s); return old == "" || s < old ? s : old }
    /:tAutoSessionsList::Execute\(\)( |$)/ { worker = keep(worker, $1) }
    /tLoadHost::Callback\(/ { host = least(host, $1) }
    /:autoProcessMessage( |$)/ { enqueue = keep(enqueue, $1) }
    /:autoOpenSession( |$)/ { open = keep(open, $1) }
    END { print total, worker, host, enqueue, open }'
}

read -r t1 w1 h1 e1 o1 < <(measure "$calls")
read -r t2 w2 h2 e2 o2 < <(measure $((calls * 2)))
per() { echo $(( ($2 - $1) / calls )); }
total=$(per "$t1" "$t2")
host=$(per "$h1" "$h2")
worker=$(( $(per "$w1" "$w2") ))
enqueue=$(per "$e1" "$e2")
open=$(per "$o1" "$o2")
# The messages a call posts, as the load mode counts them.
messages=$(sed -n 's/.*(\([0-9.]*\) messages and .*/\1/p' "$work/load.$((calls * 2))" | head -1)
echo "instructions per call (callgrind, $calls and $((calls * 2)) calls):"
echo "  whole process:                     $total"
echo "  module's worker without the host:  $((worker - host)) (target: at most 45000)"
echo "  enqueue (autoProcessMessage):      $enqueue, $(awk -v e="$enqueue" -v m="$messages" \
  'BEGIN { printf "%.0f per message of %s", (m > 0 ? e / m : 0), m }') (target: at most 600 per message)"
echo "  opening (autoOpenSession):         $open (includes the host's answers during Open)"
echo "  host callback:                     $host"
echo "  the module (worker, enqueue, opening): $((worker - host + enqueue + open)) (target: at most 70000)"
echo "instructions/call: $((worker - host + enqueue + open))"
