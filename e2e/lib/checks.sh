# What the progress and Wayland tests share: failed checks counted, not fatal,
# and a process given a few seconds to end. Sourced.

# shellcheck source=processes.sh
. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

failures=0
fail() {
    echo "FAIL $*" >&2
    failures=$((failures + 1))
}

# Waits up to 15 s for pid (a child of the test, remembered at its start) to
# end; its exit status, or 255 when it did not (it is killed then).
wait_end() {
    local pid=$1
    for _ in $(seq 150); do
        still_running "$pid" || { wait "$pid"; return $?; }
        sleep 0.1
    done
    signal_process "$pid" KILL
    wait "$pid" 2>/dev/null
    return 255
}

# Ends the test: the count of failed checks, or what was shown.
finish() {
    local what=$1 passed=$2
    [ "$failures" -eq 0 ] || {
        echo "FAILED: $failures checks of $what (screenshots in $artefacts)" >&2
        exit 1
    }
    echo "OK: $passed"
}
