#!/usr/bin/env bash
# Runs desktop-test.sh (or E2E_SCRIPT, another test of this folder) on an X
# server of its own (xvfb-run -a picks a free display number). Two servers
# started at the same moment by tests running in parallel can pick the same
# number, and the later one fails to start: then the test never began, and it
# is started again on another number. A test that began and failed is never
# run again.
#
#   run-under-xvfb.sh DESKTOP_TEST_ARGS...
set -u
here=$(cd "$(dirname "$0")" && pwd)
marker=$(mktemp "${TMPDIR:-/tmp}/e2e-began.XXXXXX")
trap 'rm -f "$marker"' EXIT
export E2E_BEGAN=$marker
script=${E2E_SCRIPT:-desktop-test.sh}
for attempt in 1 2 3; do
    : >"$marker"
    xvfb-run -a -s "-screen 0 1280x1024x24" bash "$here/$script" "$@"
    status=$?
    [ -s "$marker" ] && exit "$status"
    echo "X server did not start (attempt $attempt); trying another display" >&2
    sleep "$attempt"
done
echo "FAIL no X server could be started" >&2
exit 1
