#!/usr/bin/env bash
# Late-ACK and stray-byte logo uploads and firmware flashes through the
# window, RUNS times each, while busy loops keep every core loaded. Prints
# the failures out of the runs for each of the four cases; the goal is 0.
#
#   bench/loop_transfer_faults.sh [RUNS]      (default 50; BUILD_DIR=build)
#
# The busy loops are this script's own: started here, and stopped by their
# process ids when it ends, however it ends. One loop a core, at the niceness
# LOAD_NICE (default 19): every core stays busy, so each wake-up of the
# program or the gauge has to preempt a loop. At LOAD_NICE=0 every block
# waits for a time slice and one upload takes minutes.
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-50}
bench=${BUILD_DIR:-build}/bench/bench_transfer_faults
if [ ! -x "$bench" ]; then
  echo "build first: scripts/build --target bench_transfer_faults" >&2
  exit 2
fi

load_pids=()
stop_load() {
  for pid in "${load_pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${load_pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  load_pids=()
}
trap stop_load EXIT INT TERM

cores=$(nproc)
for ((i = 0; i < cores; i++)); do
  nice -n "${LOAD_NICE:-19}" bash -c 'while :; do :; done' &
  load_pids+=("$!")
done
echo "load: $cores busy loops at niceness ${LOAD_NICE:-19}; $runs runs per case"

log=$(mktemp)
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
