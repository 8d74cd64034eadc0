# Openbox, the desktop's window manager, on the test's display. It is waited
# for: a window mapped before it manages the screen gets no frame, no focus
# and no close from it. Sourced after processes.sh.

WM_WAIT=60 # seconds for the window manager to start (slow on a loaded machine)
WM_PID=

wm_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

display_answers() {
    xprop -root >/dev/null 2>&1
}

# start_window_manager LOG: starts openbox (its output into LOG) once the
# display answers, sets WM_PID and returns once it manages the screen; fails
# when it ends or is not up after WM_WAIT seconds.
start_window_manager() {
    local deadline=$((SECONDS + WM_WAIT))
    # A fresh server can refuse the very first client on a loaded machine.
    until display_answers; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
    openbox --sm-disable >"$1" 2>&1 &
    WM_PID=$!
    remember_process "$WM_PID"
    until wm_running; do
        still_running "$WM_PID" && [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

stop_window_manager() {
    [ -n "$WM_PID" ] && signal_process "$WM_PID"
}
