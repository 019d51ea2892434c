#!/bin/sh
# Runs a test program on a private X display of its own (Xvfb, 1280x1024,
# no window manager) with Qt's X11 platform. Exit 77 (skipped) without Xvfb.
set -eu
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is missing (scripts/install-deps)"; exit 77; }
work=$(mktemp -d)
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display number and writes it once it takes clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r number <"$work/display" || { cat "$work/xvfb.log"; exit 1; }
status=0
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@" || status=$?
exit $status
