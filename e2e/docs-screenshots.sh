#!/usr/bin/env bash
# Takes the README's screenshots: the window as it starts, and the window with
# the converter's progress window after a conversion of a folder of BMPs.
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" bash e2e/docs-screenshots.sh BIN_FOLDER CENTRE_TOOL DOCS_FOLDER
set -u
BIN=$(cd "${1:?bin folder}" && pwd)
CENTRE=${2:?control centre tool}
DOCS=$(cd "${3:?docs folder}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/desktop.sh
source "$HERE/lib/desktop.sh"

CASE=docs
# A short home, so that the progress window's result folder reads in full.
CASE_DIR=$(mktemp -d /tmp/ana.XXXX)
ARTEFACTS=$CASE_DIR/artefacts
trap 'kill_case_processes; stop_window_manager; rm -rf "$CASE_DIR"' EXIT
start_window_manager /dev/null || fail "the window manager did not start"

# The window manager's frame around a client window: its parent.
frame_of() {
    xwininfo -id "$1" -tree | awk '/Parent window id/ {print $4}'
}

# crop_to OUT WINDOW...: a screenshot cut to the frames of the windows.
crop_to() {
    local out=$1 x0=100000 y0=100000 x1=0 y1=0 w
    shift
    for w in "$@"; do
        client_geometry "$(frame_of "$w")" || fail "screenshot: window $w is gone"
        ((GX < x0)) && x0=$GX
        ((GY < y0)) && y0=$GY
        ((GX + GW > x1)) && x1=$((GX + GW))
        ((GY + GH > y1)) && y1=$((GY + GH))
    done
    xwd -root -silent | convert xwd:- -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$out" ||
        fail "screenshot: cannot write $out"
    echo "$out"
}

src=$CASE_DIR/home/Images/vacances
image "$src/plage.bmp" 64 48
image "$src/montagne.bmp" 30 20
image "$src/foret.bmp" 17 13
start_program "$BIN"
crop_to "$DOCS/conversion-window.png" "$MAIN"

click "$MAIN" Form1 Command1
pick_file "$src/plage.bmp"
wait_converter
# The status box, as a person reads it, without the copy's selection.
status_text "$MAIN"
[ "$STATUS" = 'Résultat en C:\Windows\Temp\Pelvar' ] || fail "status reads '$STATUS'"
click "$MAIN" Form1 Option24
# The progress window just above the main window, as a person would place it.
client_geometry "$(frame_of "$MAIN")"
main_top=$GY
client_geometry "$(frame_of "$PROGRESS")"
xdotool windowmove --sync "$PROGRESS" "$GX" $((main_top - GH - 8 > 0 ? main_top - GH - 8 : 0))
# Moved windows are drawn again by the program: wait until they are.
painted() {
    local mean
    mean=$(xwd -id "$1" -silent 2>/dev/null | convert xwd:- -format '%[fx:mean]' info: 2>/dev/null)
    awk -v m="$mean" 'BEGIN { exit !(m != "" && m > 0.3) }'
}
until_true "$WINDOW_WAIT" painted "$PROGRESS" || fail "the progress window is not drawn"
crop_to "$DOCS/conversion-finished.png" "$MAIN" "$PROGRESS"
