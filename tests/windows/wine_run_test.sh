#!/bin/sh
# Runs a cross-built Qt Test executable under Wine and shows its results.
#   wine_run_test.sh TEST.exe [ARGUMENTS]
# Without a Windows console, Qt Test writes its results to the debugger
# (OutputDebugString), not to standard output, and Wine drops the QT_
# variables that would change that; so the results go to a file, shown
# afterwards. The exit status is the test's (its count of failures).
set -u
exe=$1
shift
results=$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX")
trap 'rm -f "$results"' EXIT
WINEDEBUG=${WINEDEBUG:--all} wine "$exe" -o "$(winepath -w "$results")",txt "$@"
status=$?
cat "$results"
exit $status
