#!/usr/bin/env bash
# Builds the module (Linux i386) and runs the main job: the host simulator
# loads the module through its exports and drives it. Without arguments it
# shows what the module offers; with arguments they go to the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh
cmake --preset linux >/dev/null
cmake --build --preset linux
if [ $# -gt 0 ]; then exec build/linux/bin/hostsim "$@"; fi
build/linux/bin/hostsim info --module transit_scenario
