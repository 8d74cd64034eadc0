#!/usr/bin/env bash
# The program as a screen reader and a keyboard reach it, on the X display
# this runs on, over an accessibility bus of its own (AT-SPI, on a session bus
# started here): the main window's controls with their roles, names and
# groups, the About and Help texts (and that the screen reader Orca says them
# as the windows open), the converter's progress window, and one whole
# conversion done with keys alone.
#
#   accessibility-test.sh BIN_FOLDER CENTRE_TOOL [ARTEFACT_FOLDER]
set -u
# A session bus of its own, so that the accessibility bus is this test's.
if [ -z "${A11Y_SESSION:-}" ]; then
    A11Y_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi
BIN=$(cd "${1:?bin folder}" && pwd)
CENTRE=${2:?control centre tool}
ARTEFACTS=${3:-$PWD/e2e-artefacts}
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/desktop.sh
source "$HERE/lib/desktop.sh"
# pyatspi is Debian's, for the system's own Python.
ATSPI=(/usr/bin/python3 "$HERE/lib/atspi.py")
# Qt speaks to the accessibility bus only when a screen reader is said to run.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

WORK=$(mktemp -d "${TMPDIR:-/tmp}/e2e-a11y.XXXXXX")
cleanup() {
    kill_case_processes
    stop_window_manager
    rm -rf "$WORK"
}
trap cleanup EXIT
CASE=setup
CASE_DIR=$WORK
mkdir -p "$CASE_DIR/home"

for tool in xdotool xwininfo xprop xwd xclip openbox convert identify dbus-run-session orca; do
    command -v "$tool" >/dev/null || fail "missing tool: $tool (scripts/install-deps.sh installs it)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "no pyatspi (python3-pyatspi)"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under xvfb-run"

start_window_manager "$WORK/openbox.log" || fail "the window manager did not start"

# Orca runs once per user: beside a screen reader in use (or this test run
# twice at once) it cannot start, which says nothing of the program.
if pgrep -u "$(id -u)" -x orca >/dev/null; then
    echo "SKIP another Orca runs for this user; Orca starts only once"
    exit 77
fi
# The screen reader, its speech off: its debug log holds what it would say,
# written line by line so that the cases can wait for it.
ORCA_LOG=$WORK/orca.log
/usr/bin/python3 "$HERE/lib/orca-line-log.py" --disable speech --debug-file "$ORCA_LOG" \
    >"$WORK/orca.out" 2>&1 &
ORCA_PID=$!
case_process "$ORCA_PID"
orca_started() {
    grep -aq "Startup complete notification made" "$ORCA_LOG" 2>/dev/null
}
until_true "$WM_WAIT" orca_started || fail "Orca did not start ($(tail -n 3 "$WORK/orca.out"))"

# The control that has the keyboard focus: role|name|group.
focused() {
    "${ATSPI[@]}" focused
}

# tab_to ROLE|NAME|GROUP: presses Tab until that control has the focus.
tab_to() {
    local i now
    for i in $(seq 1 40); do
        now=$(focused)
        [ "$now" = "$1" ] && return 0
        xdotool key Tab
    done
    fail "Tab: never reached $1 (last: $now)"
}

# press KEY ROLE|NAME|GROUP: the key moves the focus to that control.
press() {
    xdotool key "$1"
    until_true 5 focus_is "$2" || fail "$1: the focus is on $(focused), expected $2"
}

focus_is() {
    [ "$(focused)" = "$1" ]
}

# Whether Orca has said the dialog TITLE with FILE's text, or UTTERANCES in a
# row; waited for before the focus moves on, as a loaded machine makes it late.
orca_spoke() {
    "${ATSPI[@]}" spoken "$ORCA_LOG" "$1" "$2" >/dev/null 2>&1
}
orca_said() {
    "${ATSPI[@]}" said "$ORCA_LOG" "$@" >/dev/null 2>&1
}

expect_printed_text() {
    "$CENTRE" --printed "$1" >"$WORK/$1.txt" || fail "no text for $1"
    "${ATSPI[@]}" dialog "$2" "$WORK/$1.txt" || fail "$2: not read as printed"
}

CASE=tree
src=$CASE_DIR/home/Images
image "$src/plage.bmp" 40 30
image "$src/autre.bmp" 10 10
start_program "$BIN"
activate "$MAIN" "main window"
"${ATSPI[@]}" main || fail "main window: the tree is not as expected"
echo "   main window read"

CASE=about_and_help
focus_is "text|État de la conversion|" || fail "start: the focus is on $(focused), not in the status box"
tab_to "push button|A Propos|"
xdotool key space
wait_window about "$PROGRAM" '^ A propos$' "A Propos"
expect_printed_text Form2 " A propos"
until_true 5 focus_is "push button|O K|" || fail "About: the focus is on $(focused), not on O K"
until_true 30 orca_spoke " A propos" "$WORK/Form2.txt" || true  # said why at the end
xdotool key space
wait_no_window "$PROGRAM" '^ A propos$' "About O K"
activate "$MAIN" "main window"
tab_to "push button|Aide|"
xdotool key space
wait_window help "$PROGRAM" '^ Aide$' "Aide"
expect_printed_text Form3 " Aide"
until_true 5 focus_is "push button|OK|" || fail "Help: the focus is on $(focused), not on OK"
until_true 30 orca_spoke " Aide" "$WORK/Form3.txt" || true
xdotool key space
wait_no_window "$PROGRAM" '^ Aide$' "Help OK"
echo "   About and Help read"

# Write Tif Lzw, one file: the picked BMP alone becomes an LZW TIFF.
CASE=conversion_by_keys
activate "$MAIN" "main window"
tab_to "radio button| Jpg| Ecriture"
until_true 30 orca_said "Ecriture." "Jpg." "selected radio button" || true
press Down "radio button| Tif| Ecriture"
press Down "radio button| Tif Pck| Ecriture"
press Down "radio button| Tif Lzw| Ecriture"
tab_to "radio button| Multiconversion|Mode de Conversion"
press Up "radio button| Monoconversion|Mode de Conversion"
tab_to "push button|Ouvrir|"
xdotool key space
pick_file "$src/plage.bmp"
wait_converter
"${ATSPI[@]}" progress || fail "progress window: not read as expected"
wait_converter_gone
only_files "$(pelvar)" plage.tif
check_image "$(pelvar)/plage.tif" TIFF 40 30
compression=$(identify -format '%C' "$(pelvar)/plage.tif[0]")
[ "$compression" = LZW ] || fail "result: TIFF compression $compression, expected LZW"
activate "$MAIN" "main window"
tab_to "push button|Quitter|"
xdotool key space
wait_program_end "Quitter"

# What the screen reader said: the About and Help texts as their windows
# opened, and the write buttons' group as the focus entered it.
CASE=screen_reader
signal_process "$ORCA_PID"
until_true 10 gone "$ORCA_PID" || fail "Orca does not end"
"${ATSPI[@]}" spoken "$ORCA_LOG" " A propos" "$WORK/Form2.txt" || fail "About: not said by Orca"
"${ATSPI[@]}" spoken "$ORCA_LOG" " Aide" "$WORK/Form3.txt" || fail "Help: not said by Orca"
"${ATSPI[@]}" said "$ORCA_LOG" "Ecriture." "Jpg." "selected radio button" ||
    fail "write buttons: Orca did not say their group"
echo "all accessibility cases passed"
