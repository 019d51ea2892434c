#!/usr/bin/env bash
# End to end with the unmodified executable: a simulated USB gauge port
# (fake-usb-port.sh) is found, opened and asked for its parameters; unplugged,
# the link closes; plugged in again, it is opened again.
# Skips (exit 77) when not root or when the port tool is not available.
set -u
app=$1
tool=${FAKE_USB_TOOL:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "$tool" ]; then
  candidate="$here/../../../shared/tools/fake-usb-port.sh"
  [ -f "$candidate" ] && tool=$candidate
fi
if [ "$(id -u)" -ne 0 ] || [ -z "$tool" ] || ! command -v socat >/dev/null || ! command -v unshare >/dev/null; then
  echo "SKIP: needs root, socat, unshare and fake-usb-port.sh"
  exit 77
fi

export FAKEUSB_DIR=$(mktemp -d /tmp/zorvex-e2e.XXXXXX)
log=$FAKEUSB_DIR/app.log
fail() { echo "FAIL: $*"; echo "--- app log"; cat "$log"; cleanup; exit 1; }
cleanup() {
  if [ -n "${app_pid:-}" ]; then
    # The tool, its namespace and the program form one process group.
    kill -TERM -- "-$app_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$app_pid" 2>/dev/null
  fi
  # A replug starts the pty pair outside that group.
  for f in "$FAKEUSB_DIR"/state/*.pid; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null
  done
  rm -rf "$FAKEUSB_DIR"
}
wait_for() { # PATTERN COUNT SECONDS
  local end=$((SECONDS + $3))
  while [ $SECONDS -lt $end ]; do
    [ "$(grep -c -F -- "$1" "$log" 2>/dev/null)" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

QT_QPA_PLATFORM=offscreen setsid bash "$tool" run --no-echo -- "$app" >"$log" 2>&1 &
app_pid=$!

python3 "$here/gauge_player.py" "$FAKEUSB_DIR/gauge" 15 || fail "first connection"
wait_for "Serial aberta com sucesso" 1 10 || fail "the port was not opened"
wait_for "RX: {\"Type\": \"Read\"" 1 5 || fail "the answer was not received"

bash "$tool" unplug >/dev/null 2>&1 || fail "unplug"
wait_for "Desconectado" 0 1
if ! wait_for "Zorvex desconectado!" 1 5 && ! wait_for "Erro serial (provável desconexão):" 1 1; then
  fail "the unplug was not noticed"
fi
wait_for "Procurando Zorvex..." 1 5 || fail "no search after the unplug"

bash "$tool" replug >/dev/null 2>&1 || fail "replug"
python3 "$here/gauge_player.py" "$FAKEUSB_DIR/gauge" 15 || fail "second connection"
wait_for "Serial aberta com sucesso" 2 10 || fail "the port was not opened again"

echo "PASS: found, opened, Read request, unplug, replug"
cleanup
exit 0
