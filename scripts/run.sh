#!/usr/bin/env bash
# Builds the module and the host simulator (Linux i386) and runs the main
# job: the simulator loads the module through its ten exports and plays the
# example calls of examples/ through it in virtual time. It prints the trace
# of the normal call, then the summary of every example, and writes one
# sequence diagram per call (SVG) into build/linux/diagrams/. The build's
# own output goes to a log file (its path is printed); only a failed build
# shows its end. With arguments, they go to the simulator instead (for
# example: scripts/run.sh play examples/busy.toml).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh
mkdir -p build
log=build/run-build.log
echo "Building the module and the host simulator (Linux i386); progress in $log"
if ! { cmake --preset linux && cmake --build --preset linux --target transit_scenario hostsim; } \
  >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "The build failed; its whole output is in $log" >&2
  exit 2
fi
if [ $# -gt 0 ]; then exec build/linux/bin/hostsim "$@"; fi
diagrams=build/linux/diagrams
status=0
build/linux/bin/hostsim play --out "$diagrams" examples/normal_call.toml || status=$?
others=()
for file in examples/*.toml; do
  [ "$file" = examples/normal_call.toml ] || others+=("$file")
done
build/linux/bin/hostsim play --quiet --out "$diagrams" "${others[@]}" |
  grep -v -e '^  diagram: ' -e '^All diagrams: ' || status=$?
echo
echo "Sequence diagrams of every call: $diagrams/index.html (open it in a browser)"
exit $status
