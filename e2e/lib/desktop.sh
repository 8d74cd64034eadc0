# Helpers for driving the program on an X display with real input events.
# Sourced by desktop-test.sh, which sets BIN, CENTRE, ARTEFACTS, CASE, CASE_DIR.

# shellcheck source=processes.sh
. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"
# shellcheck source=openbox.sh
. "$(dirname "${BASH_SOURCE[0]}")/openbox.sh"

WINDOW_WAIT=20     # seconds for a window to appear or go
CONVERTER_WAIT=90  # seconds for a whole conversion, progress window included
MAIN_TITLE="^Conversion d'images\$"
DIALOG_TITLE='^(Open|Ouvrir)$'
PROGRESS_TITLE='^Conversion (en cours|termin)'

# Processes this case started (program, converter, clipboard server): killed
# one by one when the case ends, those that still run.
CASE_PIDS=()

# case_process PID: a process of this case, remembered as it is now.
case_process() {
    remember_process "$1"
    CASE_PIDS+=("$1")
}

fail() {
    echo "FAIL [$CASE] $*" >&2
    tell_program_end
    screenshot "failure-$CASE" >/dev/null 2>&1
    exit 1
}

# After a failure: whether the case's program had ended under it, and how
# (a status above 128 is the signal that ended it).
tell_program_end() {
    [ -n "${PROGRAM:-}" ] && gone "$PROGRAM" || return 0
    local status
    wait "$PROGRAM" 2>/dev/null
    status=$?
    # 127: waited for already, and told.
    [ "$status" -eq 127 ] || echo "  [$CASE] the program had ended, status $status" >&2
}

note() {
    echo "  [$CASE] $*"
}

screenshot() {
    mkdir -p "$ARTEFACTS"
    xwd -root -silent | convert xwd:- "$ARTEFACTS/$1.png" && echo "$ARTEFACTS/$1.png"
}

# Asked to end first; whatever still runs a few seconds later is killed, so
# that no window of one case is left for the next.
kill_case_processes() {
    local pid
    for pid in "${CASE_PIDS[@]}"; do
        signal_process "$pid"
    done
    for pid in "${CASE_PIDS[@]}"; do
        until_true 5 gone "$pid" || signal_process "$pid" KILL
    done
}

# until_true SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; fails when SECONDS have passed.
until_true() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

alive() {
    still_running "$1"
}

gone() {
    ! still_running "$1"
}

# Visible windows of a process whose title matches a pattern.
windows_of() {
    xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null
}

has_window() {
    [ -n "$(windows_of "$1" "$2")" ]
}

no_window() {
    [ -z "$(windows_of "$1" "$2")" ]
}

# wait_window VAR PID TITLE_PATTERN STEP: sets VAR to the window's id.
wait_window() {
    until_true "$WINDOW_WAIT" has_window "$2" "$3" ||
        fail "$4: no window matching '$3' after ${WINDOW_WAIT}s"
    printf -v "$1" '%s' "$(windows_of "$2" "$3" | head -n 1)"
}

wait_no_window() {
    until_true "$WINDOW_WAIT" no_window "$1" "$2" ||
        fail "$3: window matching '$2' still shown after ${WINDOW_WAIT}s"
}

# Menus and completion lists: the process's visible windows that the window
# manager does not manage.
popup_shown() {
    local window
    for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        xwininfo -id "$window" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}

no_popup() {
    ! popup_shown "$1"
}

# Sets GX GY GW GH to the client area of a window on the screen (xwininfo:
# xdotool's position is off by the frame under a reparenting window manager).
client_geometry() {
    local info
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    GX=$(awk -F: '/Absolute upper-left X/ {print $2 + 0}' <<<"$info")
    GY=$(awk -F: '/Absolute upper-left Y/ {print $2 + 0}' <<<"$info")
    GW=$(awk -F: '/^ *Width/ {print $2 + 0}' <<<"$info")
    GH=$(awk -F: '/^ *Height/ {print $2 + 0}' <<<"$info")
}

# The file dialog's completion list can open again once the dialog has read
# a folder, after the dialog has closed; it then lies over the main window and
# takes the next click. Escape closes it, as a person would (and presses
# nothing in the main window).
dismiss_stray_popup() {
    [ -n "${PROGRAM:-}" ] && popup_shown "$PROGRAM" || return 0
    note "a completion list of the closed file dialog stayed open: Escape"
    xdotool key Escape
    until_true "$WINDOW_WAIT" no_popup "$PROGRAM" || fail "$1: a stray list does not close"
}

# click WINDOW_ID FORM CONTROL: a left click at the centre of a control, placed
# from the window's table and its size on screen.
click() {
    local cx cy
    dismiss_stray_popup "click $3"
    client_geometry "$1" || fail "click $3: window $1 is gone"
    read -r cx cy < <("$CENTRE" "$2" "$3" "$GW" "$GH") || fail "click $3: no such control in $2"
    xdotool mousemove --sync $((GX + cx)) $((GY + cy)) click 1
}

# Sets COPIED to the text of the widget that has the keyboard focus, copied as
# a person would: select all, copy. The clipboard first holds a marker so that
# a stale text is not taken for the answer; reading it back also waits until
# the program has handled every key sent before.
copy_focused_text() {
    local marker="-- no copy yet --" server
    printf '%s' "$marker" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
    server=$!
    case_process "$server"
    until_true 5 clipboard_is "$marker" || fail "$1: the clipboard cannot be set"
    xdotool key --clearmodifiers ctrl+a ctrl+c
    until_true 10 clipboard_is_not "$marker" || fail "$1: nothing copied"
    COPIED=$(timeout 2 xclip -o -selection clipboard)
    # Gone already once the program took the clipboard.
    signal_process "$server"
}

# Keys go to the active window: make it so, and wait until the window
# manager has done it.
activate() {
    is_active "$1" && return 0
    xdotool windowactivate --sync "$1" >/dev/null 2>&1
    until_true 5 is_active "$1" || fail "$2: window $1 does not become active"
}

is_active() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}

# Sets STATUS to the text of the status box Text1.
status_text() {
    activate "$1" "status"
    click "$1" Form1 Text1
    copy_focused_text "status"
    STATUS=$COPIED
}

clipboard_is() {
    [ "$(timeout 2 xclip -o -selection clipboard 2>/dev/null)" = "$1" ]
}

clipboard_is_not() {
    local now
    now=$(timeout 2 xclip -o -selection clipboard 2>/dev/null) || return 1
    [ "$now" != "$1" ]
}

expect_status() {
    status_text "$1"
    [ "$STATUS" = "$2" ] || fail "$3: status reads '$STATUS', expected '$2'"
    note "status: $STATUS"
}

# start_program FOLDER: starts FOLDER/conversion-images for this case; sets
# PROGRAM (its pid) and MAIN (its window).
start_program() {
    mkdir -p "$CASE_DIR/home" "$CASE_DIR/data"
    (
        cd "$CASE_DIR/home" &&
            exec env HOME="$CASE_DIR/home" XDG_DATA_HOME="$CASE_DIR/data" \
                "$1/conversion-images" >>"$CASE_DIR/program.log" 2>&1
    ) &
    PROGRAM=$!
    case_process "$PROGRAM"
    wait_window MAIN "$PROGRAM" "$MAIN_TITLE" "start"
    until_true "$WINDOW_WAIT" client_geometry "$MAIN" || fail "start: main window has no geometry"
    # E2E_WM_CLASS, a desktop entry's StartupWMClass: the window's class must
    # be it, or a task bar shows no icon of the entry for the window.
    if [ -n "${E2E_WM_CLASS:-}" ]; then
        xprop -id "$MAIN" WM_CLASS 2>/dev/null | grep -qF ", \"$E2E_WM_CLASS\"" ||
            fail "start: the window's WM_CLASS is $(xprop -id "$MAIN" WM_CLASS), not the entry's $E2E_WM_CLASS"
    fi
    # E2E_ICON, a theme icon of 32x32: the window must show that picture.
    if [ -n "${E2E_ICON:-}" ]; then
        same_window_icon "$MAIN" "$E2E_ICON" || fail "start: the window's icon is not $E2E_ICON"
    fi
}

drive_c() {
    echo "$CASE_DIR/data/conversion-images/drive_c"
}

pelvar() {
    echo "$(drive_c)/Windows/Temp/Pelvar"
}

tempo() {
    echo "$(drive_c)/Windows/Temp/Tempo"
}

# pick_file HOST_PATH: in the file dialog that "Ouvrir" opened, types the
# path into the name field and presses Return.
pick_file() {
    local dialog
    wait_window dialog "$PROGRAM" "$DIALOG_TITLE" "file dialog"
    activate "$dialog" "file dialog"
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 15 "$1"
    copy_focused_text "file dialog"
    [ "$COPIED" = "$1" ] || fail "file dialog: the name field holds '$COPIED', typed '$1'"
    xdotool key Return
    wait_no_window "$PROGRAM" "$DIALOG_TITLE" "file dialog"
}

cancel_file_dialog() {
    local dialog
    wait_window dialog "$PROGRAM" "$DIALOG_TITLE" "file dialog"
    activate "$dialog" "file dialog"
    xdotool key Escape
    wait_no_window "$PROGRAM" "$DIALOG_TITLE" "file dialog (cancel)"
}

# wait_converter: the progress window of the converter that the window
# started, then the converter's end. After a run where everything converted
# the window closes itself; after failures it stays, and this fails.
# Sets CONVERTER (pid) and PROGRESS (window id).
wait_converter() {
    until_true "$WINDOW_WAIT" progress_shown ||
        fail "converter: no progress window after ${WINDOW_WAIT}s (was ConvertImg started?)"
    CONVERTER=$(xdotool getwindowpid "$PROGRESS")
    [ -n "$CONVERTER" ] && [ "$CONVERTER" != "$PROGRAM" ] || fail "converter: progress window of no other process"
    case_process "$CONVERTER"
    # What the window handed to the converter, one argument a line.
    CONVERTER_ARGS=$(tr '\0' '\n' <"/proc/$CONVERTER/cmdline" 2>/dev/null)
    until_true "$CONVERTER_WAIT" finished_shown ||
        fail "converter: not finished after ${CONVERTER_WAIT}s"
    note "converter finished: $(xdotool getwindowname "$PROGRESS"); it was given: ${CONVERTER_ARGS//$'\n'/ }"
}

progress_shown() {
    PROGRESS=$(xdotool search --onlyvisible --name "$PROGRESS_TITLE" 2>/dev/null | head -n 1)
    [ -n "$PROGRESS" ]
}

finished_shown() {
    [ -n "$(xdotool search --all --onlyvisible --pid "$CONVERTER" --name '^Conversion termin' 2>/dev/null)" ]
}

# After "Conversion terminée": a run where everything converted closes its
# window by itself and the converter ends.
wait_converter_gone() {
    until_true "$CONVERTER_WAIT" gone "$CONVERTER" ||
        fail "converter: still running ${CONVERTER_WAIT}s after it finished; its window stays open after failures"
}

# converter_source_is HOST_PATH: the source the converter was given (the
# argument before the result folder), after the window's path rewriting.
converter_source_is() {
    local source
    source=$(tail -n 2 <<<"$CONVERTER_ARGS" | head -n 1)
    [ "$source" = "$1" ] || fail "converter: source '$source', expected '$1'"
}

# Closes the main window with "Quitter" and waits for the program to end.
quit_program() {
    click "$MAIN" Form1 Command2
    wait_program_end "Quitter"
}

# The program ends by itself, and cleanly.
wait_program_end() {
    local status
    until_true "$WINDOW_WAIT" gone "$PROGRAM" || fail "$1: the program still runs"
    wait "$PROGRAM"
    status=$?
    [ "$status" -eq 0 ] || fail "$1: the program ended with status $status"
}

# check_image FILE FORMAT WIDTH HEIGHT: opens the file and checks what it is.
check_image() {
    local got
    [ -f "$1" ] || fail "result: $1 missing"
    got=$(identify -format '%m %w %h' "$1[0]" 2>&1) || fail "result: $1 does not open: $got"
    [ "$got" = "$2 $3 $4" ] || fail "result: $1 is '$got', expected '$2 $3 $4'"
}

# same_pixels A B: a lossless result holds exactly the source's pixels.
same_pixels() {
    local diff
    diff=$(compare -metric AE "$1[0]" "$2[0]" null: 2>&1)
    [ "$diff" = "0" ] || fail "result: $2 differs from $1 in $diff pixels"
}

# only_files FOLDER NAME...: the folder holds exactly these names.
only_files() {
    local folder=$1 got want
    shift
    got=$(cd "$folder" 2>/dev/null && LC_ALL=C ls -A | sort)
    want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    [ "$got" = "$want" ] || fail "files in $folder: got [$(echo $got)], expected [$(echo $want)]"
}

# image FILE WIDTH HEIGHT [CONVERT_OPTIONS...]: a small real image with some
# detail, in the format that FILE's extension names (BMP written as BMP3, the
# classic Windows form).
image() {
    local out=$1
    mkdir -p "$(dirname "$1")"
    case "${1,,}" in *.bmp) out="BMP3:$1" ;; esac
    convert -seed 7 -size "$2x$3" plasma:fractal -depth 8 "${@:4}" "$out" || fail "fixture: cannot make $1"
}

# same_window_icon WINDOW_ID PNG: the window's 32x32 icon as the window
# manager reads it (_NET_WM_ICON, ARGB) holds the PNG's pixels, within one
# level for the rounding of premultiplied colours.
same_window_icon() {
    local property pixels
    property=$(xprop -id "$1" -notype 32c _NET_WM_ICON 2>/dev/null) || return 1
    pixels=$(convert "$2" -depth 8 RGBA:- 2>/dev/null | od -An -v -tu1) || return 1
    python3 -c '
import sys
prop = [int(v) for v in sys.argv[1].split("=", 1)[1].split(",")]
png = [int(v) for v in sys.argv[2].split()]
if prop[:2] != [32, 32] or len(prop) < 2 + 32 * 32 or len(png) != 32 * 32 * 4:
    sys.exit("window icon of %s, PNG of %d bytes" % (prop[:2], len(png)))
for i in range(32 * 32):
    argb = prop[2 + i]
    got = [(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24]
    want = png[4 * i:4 * i + 4]
    if got[3] == 0 and want[3] == 0:
        continue
    if any(abs(a - b) > 1 for a, b in zip(got, want)):
        sys.exit("pixel %d: window %s, PNG %s" % (i, got, want))
' "$property" "$pixels"
}

# Sets FX FY FW FH to a window's outer frame: its client area grown by the
# frame that the window manager drew around it (_NET_FRAME_EXTENTS: left,
# right, top, bottom), and SW SH to the screen's size.
frame_geometry() {
    local extents left right top bottom
    read -r SW SH < <(xdotool getdisplaygeometry)
    client_geometry "$1" || return 1
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^.*= *//p')
    [ -n "$extents" ] || return 1
    IFS=', ' read -r left right top bottom <<<"$extents"
    FX=$((GX - left))
    FY=$((GY - top))
    FW=$((GW + left + right))
    FH=$((GH + top + bottom))
}

# The frame lies where the window's own placement puts it: Left = (screen
# width - frame width) / 2, Top likewise.
centred_by_frame() {
    frame_geometry "$1" || return 1
    [ "$FX" -eq $(((SW - FW) / 2)) ] && [ "$FY" -eq $(((SH - FH) / 2)) ]
}

expect_centred() {
    until_true 5 centred_by_frame "$1" ||
        fail "$2: frame ${FW:-?}x${FH:-?} at ${FX:-?},${FY:-?}, expected at $(((SW - FW) / 2)),$(((SH - FH) / 2)) on the ${SW}x${SH} screen"
    note "$2: frame ${FW}x${FH} centred at ${FX},${FY}"
}

# The window manager is told that the window cannot be resized: its smallest
# and largest sizes are its size.
expect_fixed_size() {
    local hints size
    client_geometry "$1" || fail "$2: window $1 is gone"
    size="$GW by $GH"
    hints=$(xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null)
    grep -q "minimum size: $size\$" <<<"$hints" && grep -q "maximum size: $size\$" <<<"$hints" ||
        fail "$2: can be resized (client ${GW}x${GH}; hints: ${hints//$'\n'/ })"
}

# start_other_program: a window of another program (xlogo), for switching to
# and back; sets OTHER to its window.
start_other_program() {
    xlogo >>"$CASE_DIR/xlogo.log" 2>&1 &
    case_process "$!"
    until_true "$WINDOW_WAIT" other_shown || fail "another program: no xlogo window"
}

other_shown() {
    OTHER=$(xdotool search --onlyvisible --name '^xlogo$' 2>/dev/null | head -n 1)
    [ -n "$OTHER" ]
}
