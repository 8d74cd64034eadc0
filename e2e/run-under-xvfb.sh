#!/usr/bin/env bash
# Runs desktop-test.sh (or E2E_SCRIPT, another test of this folder) on an X
# server of its own (with-xvfb.sh, which picks a free display number without
# meeting the servers of tests run beside it).
#
#   run-under-xvfb.sh DESKTOP_TEST_ARGS...
set -u
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/with-xvfb.sh" bash "$here/${E2E_SCRIPT:-desktop-test.sh}" "$@"
