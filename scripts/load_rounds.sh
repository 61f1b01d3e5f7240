#!/usr/bin/env bash
# Alternated rounds of the load mode against a reference build, with the
# median and spread (lowest..highest) of every figure: on a shared machine
# wall-clock rates move by up to three times between rounds, so a change is
# judged within one run, round against round, and by the worker's CPU time
# per call as well as by the rate.
#
#   scripts/load_rounds.sh [--rounds K] [--ref HOSTSIM | --ref-module MODULE] [--busy]
#                          [-- LOAD OPTIONS]
#
# Each of K rounds (default 8) runs `hostsim load --rounds 1 LOAD OPTIONS`
# once with the reference and once with this tree's build, in turn (the
# reference first in odd rounds, second in even ones). The reference is
# another build's simulator with the module beside it (--ref), or this
# build's simulator with another module (--ref-module: the same host,
# another module); with neither, only this build runs. LOAD OPTIONS default
# to `--calls 50000 --idle 0`; with --rate the figures are the open loop's.
#
# --busy: as many spinning processes as the machine has cores run while the
# rounds run (started before the first, stopped after the last), to show how
# the rate and the latency degrade when every core is taken by other work.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=8 ref="" ref_module="" busy=0
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --ref) ref=$2; shift 2 ;;
    --ref-module) ref_module=$2; shift 2 ;;
    --busy) busy=1; shift ;;
    --) shift; break ;;
    *) echo "usage: $0 [--rounds K] [--ref HOSTSIM | --ref-module MODULE] [--busy] [-- LOAD OPTIONS]" >&2
       exit 2 ;;
  esac
done
[ $# -gt 0 ] || set -- --calls 50000 --idle 0
bin=build/linux/bin/hostsim
[ -x "$bin" ] || { echo "build first: cmake --preset linux && cmake --build --preset linux" >&2; exit 1; }
[ -z "$ref" ] || [ -x "$ref" ] || { echo "no simulator at $ref" >&2; exit 1; }
[ -z "$ref_module" ] || [ -f "$ref_module" ] || { echo "no module at $ref_module" >&2; exit 1; }

work=$(mktemp -d)
spinners=()
stop_spinners() {
  [ ${#spinners[@]} -eq 0 ] || kill "${spinners[@]}" 2>/dev/null || true
  [ ${#spinners[@]} -eq 0 ] || wait "${spinners[@]}" 2>/dev/null || true
  spinners=()
}
trap 'stop_spinners; rm -rf "$work"' EXIT
if [ "$busy" = 1 ]; then
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    spinners+=($!)
  done
  echo "every core busy: ${#spinners[@]} spinning processes"
fi

# The figures of one run's output, one "name value" a line (where a figure
# is printed twice, as with --rate P%, the open loop's, printed last).
figures() {
  awk '
    BEGIN { n = split("calls/s,offered/s,completed/s,p50 us,p99 us,p999 us,max us," \
                      "worker busy %,worker us CPU/call,worker instructions/call,worker sleeps/call," \
                      "module us CPU/call,enqueue ns/message,host CPU ns/message,open us/call," \
                      "bytes/idle session", order, ",") }
    function keep(name, value) { v[name] = value }
    /^calls\/s:/ { keep("calls/s", $2) }
    /^offered\/s:/ { keep("offered/s", $2); keep("completed/s", $4); keep("p50 us", $7)
                     keep("p99 us", $10); keep("p999 us", $13); keep("max us", $16) }
    /^worker CPU per call: median/ { keep("worker us CPU/call", $6) }
    /^worker instructions per call, the host/ { x = $10; sub(",", "", x); keep("worker instructions/call", x) }
    /^worker utilisation/ { x = $17; sub("%.*", "", x); keep("worker busy %", x) }
    /^memory:/ { keep("bytes/idle session", $7) }
    /host threads. CPU time: / { keep("host CPU ns/message", $5) }
    /worker blocked .* times \(/ { x = $0; sub(/.* times \(/, "", x); sub(/ .*/, "", x); keep("worker sleeps/call", x) }
    /module.s worker apart from the host callback/ { keep("module us CPU/call", $11) }
    /inside autoProcessMessage \(enqueue\)/ { keep("enqueue ns/message", $12); keep("open us/call", $17) }
    END { for (i = 1; i <= n; i++) if (order[i] in v) print order[i], v[order[i]] }' "$1"
}

run() {  # run NAME COMMAND...: one round, its figures appended to NAME's file
  local name=$1 out="$work/out"
  shift
  if ! "$@" --rounds 1 >"$out" 2>&1; then
    echo "a round of $name failed:" >&2
    cat "$out" >&2
    exit 1
  fi
  figures "$out" >>"$work/$name"
}

now=("$bin" load "$@")
if [ -n "$ref" ]; then
  reference=("$ref" load "$@")
elif [ -n "$ref_module" ]; then
  reference=("$bin" load --module "$ref_module" "$@")
else
  reference=()
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= rounds; i++)); do
  if [ ${#reference[@]} -gt 0 ] && [ $((i % 2)) = 1 ]; then run ref "${reference[@]}"; fi
  run now "${now[@]}"
  if [ ${#reference[@]} -gt 0 ] && [ $((i % 2)) = 0 ]; then run ref "${reference[@]}"; fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
stop_spinners

# Median (lowest..highest) of each figure, the reference beside this build.
summary() {  # summary FILE NAME: "median (low..high)"
  awk -v name="$2" '{ n = $NF; $NF = ""; sub(/ $/, ""); if ($0 == name) print n }' "$1" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) printf "%s (%s..%s)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
echo "$rounds alternated rounds of: hostsim load $*"
if [ ${#reference[@]} -gt 0 ]; then
  printf '%-26s %-28s %-28s\n' figure reference "this build"
else
  printf '%-26s %-28s\n' figure "this build"
fi
cut -d' ' -f1- "$work/now" | awk '{ $NF = ""; sub(/ $/, ""); print }' | awk '!seen[$0]++' |
  while read -r name; do
    if [ ${#reference[@]} -gt 0 ]; then
      printf '%-26s %-28s %-28s\n' "$name" "$(summary "$work/ref" "$name")" "$(summary "$work/now" "$name")"
    else
      printf '%-26s %-28s\n' "$name" "$(summary "$work/now" "$name")"
    fi
  done
