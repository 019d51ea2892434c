#!/usr/bin/env bash
# The rows of test_termination that work the window with clicks and typed
# keys (the crop dialog opened, an upload started, then the signal), RUNS
# times, while busy loops keep every core loaded. Prints the failed rows out
# of the rows run; the goal is 0.
#
#   bench/loop_termination.sh [RUNS]      (default 20; BUILD_DIR=build; as root)
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
test=${BUILD_DIR:-build}/tests/test_termination
if [ ! -x "$test" ]; then
  echo "build first: scripts/build --target test_termination" >&2
  exit 2
fi
rows=()
for program in configurator demonstration; do
  for state in dialog upload; do
    for signal in SIGTERM SIGINT SIGHUP; do
      rows+=("ends_by_the_signal_and_frees_the_port:$program $state $signal")
    done
  done
done

# shellcheck source=bench/busy_load.sh
source bench/busy_load.sh
log=$(mktemp)
trap 'stop_load; rm -f "$log"' EXIT INT TERM
start_load
echo "$runs runs of ${#rows[@]} rows"
failed=0
for ((run = 1; run <= runs; run++)); do
  "$test" "${rows[@]}" >"$log" 2>&1
  rc=$?
  # A run counts only when every row ran: a skip (not root, no Xvfb) or a
  # crash is a failure of the loop, not zero failures.
  totals=$(grep -a '^Totals:' "$log")
  if [ -z "$totals" ] || grep -aq '^SKIP' "$log"; then
    tail -n 5 "$log"
    echo "run $run: did not run every row (exit $rc)"
    exit 2
  fi
  now=$(grep -ac '^FAIL!' "$log")
  grep -a '^FAIL!' "$log" | cut -c1-160
  echo "run $run: $now failed"
  failed=$((failed + now))
done
stop_load
echo "$failed failures in $((runs * ${#rows[@]})) rows"
[ "$failed" -eq 0 ]
