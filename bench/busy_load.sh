# Sourced by the loop scripts: one busy loop a core at the niceness LOAD_NICE
# (default 19), so that every wake-up of the program under test has to
# preempt a loop. start_load starts them, stop_load stops them by their
# process ids; the caller traps stop_load so that they stop however it ends.
load_pids=()
start_load() {
  local cores i
  cores=$(nproc)
  for ((i = 0; i < cores; i++)); do
    nice -n "${LOAD_NICE:-19}" bash -c 'while :; do :; done' &
    load_pids+=("$!")
  done
  echo "load: $cores busy loops at niceness ${LOAD_NICE:-19}"
}
stop_load() {
  local pid
  for pid in "${load_pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${load_pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  load_pids=()
}
