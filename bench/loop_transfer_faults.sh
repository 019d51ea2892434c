#!/usr/bin/env bash
# Late-ACK and stray-byte logo uploads and firmware flashes through the
# window, RUNS times each, while busy loops keep every core loaded. Prints
# the failures out of the runs for each of the four cases; the goal is 0.
#
#   bench/loop_transfer_faults.sh [RUNS]      (default 50; BUILD_DIR=build)
#
# The busy loops (bench/busy_load.sh) are this script's own: one a core, at
# the niceness LOAD_NICE (default 19), stopped when it ends, however it ends.
# At LOAD_NICE=0 every block waits for a time slice and one upload takes
# minutes.
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-50}
bench=${BUILD_DIR:-build}/bench/bench_transfer_faults
if [ ! -x "$bench" ]; then
  echo "build first: scripts/build --target bench_transfer_faults" >&2
  exit 2
fi

# shellcheck source=bench/busy_load.sh
source bench/busy_load.sh
log=$(mktemp)
trap 'stop_load; rm -f "$log"' EXIT INT TERM
start_load
echo "$runs runs per case"

status=0
summary=()
for kind in logo flash; do
  for fault in late stray; do
    "$bench" "$kind" "$fault" "$runs" >"$log" 2>&1
    rc=$?
    grep -a '^run ' "$log"
    summary+=("$(grep -a ' failures in ' "$log" | tail -n 1)")
    [ "$rc" -eq 0 ] || status=1
  done
done
rm -f "$log"
stop_load
printf '%s\n' "${summary[@]}"
exit "$status"
