#!/usr/bin/env bash
# End to end with the unmodified executable on the project's simulated USB
# port: the gauge's port is found, opened and asked for its parameters;
# unplugged, the link closes; plugged in again, it is opened again; plugged
# in under another name (another gauge), that one is opened.
#   simulated_usb_end_to_end.sh TOOL APP
# Skips (exit 77) when not root: the port needs a mount namespace.
set -u
tool=$1
app=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the simulated USB port needs root"
  exit 77
fi

dir=$(mktemp -d /tmp/zorvex-e2e.XXXXXX)
log=$dir/app.log
fail() {
  echo "FAIL: $*"
  echo "--- app log"
  cat "$log"
  cleanup
  exit 1
}
cleanup() {
  if [ -n "${app_pid:-}" ]; then
    # The tool and the program form one process group.
    kill -TERM -- "-$app_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$app_pid" 2>/dev/null
  fi
  # A replug starts the pseudo-terminal pair outside that group.
  for f in "$dir"/state/*.pid; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null
  done
  rm -rf "$dir"
}
port() { bash "$tool" --dir "$dir" "$@" >/dev/null; }
wait_for() { # PATTERN COUNT SECONDS: a fixed text, or with -E an extended regular expression
  local options=(-F)
  if [ "$1" = -E ]; then
    options=(-E)
    shift
  fi
  local end=$((SECONDS + $3))
  while [ $SECONDS -lt $end ]; do
    [ "$(grep -c "${options[@]}" -- "$1" "$log" 2>/dev/null)" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
# The Nth unplug: noticed by the search or by the poll's read error.
unplug_noticed() {
  port unplug || fail "unplug"
  wait_for -E "^(Zorvex desconectado!|Erro serial \(provável desconexão\):)" "$1" 6 ||
    fail "the unplug was not noticed"
}

QT_QPA_PLATFORM=offscreen setsid bash "$tool" --dir "$dir" run -- "$app" >"$log" 2>&1 &
app_pid=$!

python3 "$here/gauge_player.py" "$dir/gauge" 15 || fail "first connection"
wait_for "Encontrado em /dev/ttyACM0, abrindo serial..." 1 10 || fail "the port was not found"
wait_for "Serial aberta com sucesso" 1 10 || fail "the port was not opened"
wait_for "RX: {\"Type\": \"Read\"" 1 5 || fail "the answer was not received"

unplug_noticed 1
wait_for "Procurando Zorvex..." 1 5 || fail "no search after the unplug"

port replug || fail "replug"
python3 "$here/gauge_player.py" "$dir/gauge" 15 || fail "second connection"
wait_for "Serial aberta com sucesso" 2 10 || fail "the port was not opened again"

# Another gauge, while the first one's name may still be held: ttyACM1.
unplug_noticed 2
port plug --tty ttyACM1 --serial 3F0041000B51 || fail "plug under another name"
python3 "$here/gauge_player.py" "$dir/gauge" 15 || fail "third connection"
wait_for "Encontrado em /dev/ttyACM1, abrindo serial..." 1 10 || fail "the new name was not found"
wait_for "Serial aberta com sucesso" 3 10 || fail "the port was not opened under its new name"

echo "PASS: found, opened, Read request, unplug, replug, plugged in under another name"
cleanup
exit 0
