#!/usr/bin/env bash
# A test program run by hand, with a read-only HOME and a TMPDIR of the
# caller's, works in folders of its own and leaves nothing behind; with a
# skipped case and no failure it exits SKIPPED, with a failure 1.
#
#   scratch-home-test.sh PROBE SKIPPED
set -u
probe=${1:?probe} skipped=${2:?exit status of a skip}
caller=$(mktemp -d)
trap 'chmod -R u+w "$caller"; rm -rf "$caller"' EXIT
mkdir "$caller/home" "$caller/tmp"
chmod 0555 "$caller/home"
failures=0
run() {  # EXPECTED [VAR=value...]
    local expected=$1
    shift
    env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR \
        HOME="$caller/home" TMPDIR="$caller/tmp" CALLER_HOME="$caller/home" "$@" "$probe" \
        >"$caller/out" 2>&1
    local status=$?
    if [ "$status" != "$expected" ]; then
        echo "FAIL with $*: exit $status, expected $expected" >&2
        cat "$caller/out" >&2
        failures=$((failures + 1))
    fi
    left=$(cd "$caller" && find home tmp -mindepth 1)
    if [ -n "$left" ]; then
        echo "FAIL with $*: left behind: $left" >&2
        failures=$((failures + 1))
    fi
}
run 0
run "$skipped" PROBE_SKIP=1
run 1 PROBE_SKIP=1 PROBE_FAIL=1
run 1 PROBE_FAIL=1
[ "$failures" = 0 ] && echo "scratch home: 4 runs as expected"
exit $((failures > 0))
