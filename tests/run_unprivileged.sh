#!/bin/sh
# Runs a test program as an unprivileged user: as itself when it isn't root,
# otherwise as "nobody" through setpriv, from a private copy (the build tree
# may lie in a folder that user can't enter). Exit 77 (skipped) when root
# has no way to drop its rights.
set -eu
program=$1
shift
if [ "$(id -u)" != 0 ]; then
    exec "$program" "$@"
fi
command -v setpriv >/dev/null 2>&1 || { echo "setpriv is missing (util-linux)"; exit 77; }
user=nobody
id "$user" >/dev/null 2>&1 || { echo "no user $user"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/"
mkdir "$work/home"
chown "$user" "$work/home"
chmod 755 "$work"
uid=$(id -u "$user")
gid=$(id -g "$user")
status=0
HOME="$work/home" TMPDIR="$work/home" XDG_RUNTIME_DIR= XDG_STATE_HOME="$work/home/.local/state" \
    setpriv --reuid="$uid" --regid="$gid" --clear-groups -- \
    "$work/$(basename "$program")" "$@" || status=$?
exit $status
