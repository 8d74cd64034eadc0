#!/usr/bin/env bash
# Runs a command on an X server of its own (1280x1024, 24 bits), as
# "xvfb-run -a" would, without its race: Xvfb takes the first free display
# number itself (-displayfd) and says which once it accepts clients, so that
# servers started at once by tests in parallel never meet on one number. The
# server ends with the command, however the command ends; the command's exit
# status is this script's.
#   with-xvfb.sh COMMAND...
set -u
# shellcheck source=lib/processes.sh
. "$(dirname "$0")/lib/processes.sh"
dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX")
server=
stop_server() {
    [ -n "$server" ] && signal_process "$server" && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap stop_server EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# No cookie: the server takes local clients only (-nolisten tcp). No reset
# once its last client has gone: a client that came at that moment would be
# turned away (openbox, after a first short one, was now and then).
: >"$dir/auth"
export XAUTHORITY=$dir/auth
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -auth "$dir/auth" \
    3>"$dir/display" >"$dir/server.log" 2>&1 &
server=$!
remember_process "$server"
deadline=$((SECONDS + 60))
until grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; do
    if ! still_running "$server" || [ "$SECONDS" -ge "$deadline" ]; then
        echo "FAIL the X server did not start: $(tail -n 3 "$dir/server.log" | tr '\n' ' ')" >&2
        exit 1
    fi
    sleep 0.1
done
DISPLAY=:$(cat "$dir/display") "$@"
