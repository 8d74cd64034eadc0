# Processes the tests started, known by their id and their start time. On a
# busy machine ids come round again within a minute, and the tests run as root:
# an id alone, kept after its process ended, would name (and kill) whatever
# program took it since. Sourced.

declare -gA PROCESS_START

# process_start PID VAR: sets VAR to the start time (clock ticks since boot) of
# the process PID; fails when none runs under that id, or only its zombie.
process_start() {
    local stat fields
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    # After the command's name, which may hold blanks and parentheses.
    read -ra fields <<<"${stat##*) }"
    [ "${fields[0]}" != Z ] || return 1
    printf -v "$2" '%s' "${fields[19]}"
}

# remember_process PID: notes which process PID names, just after its start.
remember_process() {
    local start=
    process_start "$1" start
    PROCESS_START[$1]=$start
}

# still_running PID: the process remembered under PID has not ended.
still_running() {
    local start
    process_start "$1" start && [ "$start" = "${PROCESS_START[$1]:-}" ]
}

# signal_process PID [SIGNAL]: the signal (TERM by default) to the remembered
# process, never to one that took its id since.
signal_process() {
    still_running "$1" && kill "-${2:-TERM}" "$1" 2>/dev/null
}
