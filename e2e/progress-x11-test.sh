#!/usr/bin/env bash
# ConvertImg's progress window on an X desktop (run under with-xvfb.sh; openbox is
# started here): never for a command typed in a terminal, whatever it
# redirects; shown, as the desktop's, where no terminal is near; never keeping
# the program once closed or signalled.
#   progress-x11-test.sh BIN_FOLDER WM_CLASS ARTEFACTS
set -u
bin=$1
wm_class=$2
artefacts=$3
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png

# shellcheck source=lib/checks.sh
. "$(dirname "$0")/lib/checks.sh"
# shellcheck source=lib/openbox.sh
. "$(dirname "$0")/lib/openbox.sh"
[ -n "${DISPLAY:-}" ] || { echo "FAIL no DISPLAY: run under xvfb-run" >&2; exit 1; }
for tool in openbox xdotool xprop wmctrl import convert script; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL missing tool: $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
unset WAYLAND_DISPLAY CONVERTIMG_PROGRESS
export QT_QPA_PLATFORM=xcb

scratch=$(mktemp -d "${TMPDIR:-/tmp}/progress-x11.XXXXXX")
trap 'stop_window_manager; rm -rf "$scratch"' EXIT
# Closing a window is the window manager's, as on a desktop.
start_window_manager "$scratch/openbox.log" ||
    { echo "FAIL the window manager did not start: $(cat "$scratch/openbox.log")" >&2; exit 1; }

mkdir -p "$scratch/bad"
printf 'BMxx' >"$scratch/bad/coupé.bmp"
printf 'texte' >"$scratch/bad/texte.bmp"
convert -size 12x8 gradient:red-blue "BMP3:$scratch/bad/bon.bmp" || fail "fixture: no BMP"

# Whether a progress window is mapped now.
window() {
    xdotool search --onlyvisible --name '^Conversion (en cours|terminée|annulée)$' 2>/dev/null | head -n 1
}
# Waits up to 20 s for the window; its id.
wait_window() {
    local id
    for _ in $(seq 200); do
        id=$(window)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# Waits up to 10 s for no window: the X server drops a client's windows once
# it has seen the client's connection close, a moment after the client ended.
wait_no_window() {
    for _ in $(seq 100); do
        [ -z "$(window)" ] && return 0
        sleep 0.1
    done
    return 1
}

# ---------------------------------------------------------------- typed in a terminal

# The script of the first report, in a terminal of its own: standard error to
# a file, a display that answers. It used to run until timeout killed it.
mkdir -p "$scratch/out"
(cd "$scratch" && SHELL=/bin/bash script -qec "timeout 20 '$bin/ConvertImg' /png 'bad/*.bmp' out 2>e.txt; echo \"status=\$?\" >status.txt" /dev/null) >/dev/null
status=$(cat "$scratch/status.txt" 2>/dev/null)
[ "$status" = "status=1" ] || fail "typed with stderr to a file: $status (124: timeout ended it)"
grep -qx "Terminé : 1 converti, 0 ignoré, 2 échecs. Résultats dans out" "$scratch/e.txt" ||
    fail "typed with stderr to a file: no summary in e.txt: $(cat "$scratch/e.txt")"
[ -z "$(window)" ] || fail "typed in a terminal: a progress window showed"
for redirect in '2>&1 | cat' '</dev/null >/dev/null 2>/dev/null'; do
    rm -rf "$scratch/out" && mkdir "$scratch/out"
    (cd "$scratch" && SHELL=/bin/bash script -qec "timeout 20 '$bin/ConvertImg' /png 'bad/*.bmp' out $redirect; echo \"status=\${PIPESTATUS[0]}\" >status.txt" /dev/null) >/dev/null
    [ "$(cat "$scratch/status.txt")" = "status=1" ] ||
        fail "typed with $redirect: $(cat "$scratch/status.txt")"
done

# ---------------------------------------------------------------- no terminal near

# As a desktop launcher starts it: a session of its own, no terminal.
start_detached() {
    rm -rf "$scratch/out" && mkdir "$scratch/out"
    (cd "$scratch" && exec setsid "$bin/ConvertImg" /png 'bad/*.bmp' out \
        </dev/null >/dev/null 2>"$scratch/detached.err") &
    detached=$!
    remember_process "$detached"
}

# Waits up to 20 s for a result in the output folder (whole: results appear
# by a rename).
wait_result() {
    for _ in $(seq 200); do
        [ -e "$scratch/out/$1" ] && return 0
        sleep 0.1
    done
    return 1
}

start_detached
if id=$(wait_window); then
    sleep 0.5
    import -window root "$artefacts/progress-window.png" 2>/dev/null
    xprop -id "$id" WM_CLASS | grep -qF "\"$wm_class\", \"$wm_class\"" ||
        fail "the progress window's WM_CLASS is $(xprop -id "$id" WM_CLASS), not the desktop entry's $wm_class"
    xprop -id "$id" _NET_WM_ICON | grep -q "Icon (32 x 32)" || fail "the progress window has no icon"
    # Closed by the person (the window manager's close), the program ends.
    # Asked of the window manager as a task bar asks it: alt+F4 sent as keys
    # was lost now and then on a loaded machine, the window left open.
    wmctrl -i -c "$id" || fail "the window manager was not asked to close the progress window"
    wait_end "$detached"
    status=$?
    [ "$status" -eq 1 ] || fail "closed progress window: status $status (255: still running)"
else
    fail "started without a terminal, ConvertImg shows no progress window: $(cat "$scratch/detached.err")"
    signal_process "$detached"
fi

# Signalled with the window open: ended at once, as that signal would, and
# what it had converted before the signal stays. The window may show before
# the first result is there (on a busy disk, long before): the signal waits for it.
start_detached
if wait_window >/dev/null; then
    wait_result bon.png || fail "no result while the window is open: $(ls -A "$scratch/out" | tr '\n' ' ')"
    signal_process "$detached" HUP
    wait_end "$detached"
    status=$?
    [ "$status" -eq 129 ] || fail "SIGHUP with the window open: status $status (255: still running)"
    wait_no_window || fail "SIGHUP left the progress window on screen"
else
    fail "started without a terminal, ConvertImg shows no progress window (second run)"
    signal_process "$detached"
fi
[ "$(cd "$scratch/out" && ls -A)" = "bon.png" ] ||
    fail "results after the signal: $(ls -A "$scratch/out" | tr '\n' ' ')"

finish "the progress window on X" \
    "no window for a command typed in a terminal; the window without one, never holding the program"
