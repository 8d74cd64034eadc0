#!/usr/bin/env bash
# The window and the converter's progress window on a Wayland desktop, a
# headless weston of the test's own, and both programs where no display
# answers at all.
#   wayland-test.sh BIN_FOLDER APP_ID ARTEFACTS
# Each window must show as a top-level window of the application's id (weston's
# scene graph, which --debug lets a client read) and in a screenshot (weston's
# screenshooter) with its colours. Exits 77 (skipped) with the reason when
# weston or Qt's Wayland platform cannot run here.
set -u
bin=$1
app_id=$2
artefacts=$3
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/*.log

# shellcheck source=lib/checks.sh
. "$(dirname "$0")/lib/checks.sh"
skip() {
    echo "SKIP $*"
    exit 77
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/wayland-test.XXXXXX")
weston_pid=
cleanup() {
    [ -n "$weston_pid" ] && signal_process "$weston_pid" && wait "$weston_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
export XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY QT_QPA_PLATFORM CONVERTIMG_PROGRESS WAYLAND_DISPLAY

# ---------------------------------------------------------------- no display

# Qt would abort (status 134) with its English text: the programs say it in French.
out=$("$bin/conversion-images" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "conversion-images without a display: status $status: $out"
[ "$out" = "conversion-images : la fenêtre ne peut pas s'ouvrir, aucun affichage (ni DISPLAY ni WAYLAND_DISPLAY)." ] ||
    fail "conversion-images without a display says: $out"
out=$(WAYLAND_DISPLAY=nowhere "$bin/conversion-images" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "conversion-images on a Wayland socket that is not there: status $status: $out"
grep -q '^conversion-images : la fenêtre ne peut pas s.ouvrir, ' <<<"$out" ||
    fail "conversion-images on a Wayland socket that is not there says: $out"

mkdir -p "$scratch/in" "$scratch/out"
convert -size 12x8 gradient:red-blue "BMP3:$scratch/in/a.bmp" || skip "ImageMagick cannot make the fixture"
# Says 800 x 1200 pixels of 24 bits and holds none: a long reason.
convert -size 800x1200 xc:white "BMP3:$scratch/in/tronquée-par-le-milieu-du-transfert.bmp" &&
    truncate -s 60 "$scratch/in/tronquée-par-le-milieu-du-transfert.bmp"
# Asked for a window where none can show, the converter converts all the same.
out=$(cd "$scratch" && CONVERTIMG_PROGRESS=window setsid "$bin/ConvertImg" /png 'in/*.bmp' out \
    </dev/null 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "ConvertImg asked for a window without a display: status $status: $out"
grep -qx "ConvertImg : pas de fenêtre de progression, aucun affichage ne répond" <<<"$out" ||
    fail "ConvertImg asked for a window without a display does not say so: $out"
grep -qx "Terminé : 1 converti, 0 ignoré, 1 échec. Résultats dans out" <<<"$out" ||
    fail "ConvertImg asked for a window without a display: no summary: $out"
rm -rf "$scratch/out"

# ---------------------------------------------------------------- weston

command -v weston >/dev/null || skip "weston is not installed (apt-get install weston)"
socket=wayland-test-$$
weston --backend=headless-backend.so --use-pixman --idle-time=0 --socket="$socket" --debug \
    --width=1024 --height=768 --log="$artefacts/weston.log" &
weston_pid=$!
remember_process "$weston_pid"
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    still_running "$weston_pid" || break
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] ||
    skip "weston does not start here: $(tail -n 3 "$artefacts/weston.log" 2>/dev/null | tr '\n' ' ')"
export WAYLAND_DISPLAY=$socket

# Waits until weston shows a top-level window of that title and id.
shows() {
    local title=$1
    for _ in $(seq 100); do
        timeout 5 weston-debug scene-graph 2>/dev/null >"$scratch/scene.txt"
        grep -qF "top-level window '$title' of $app_id" "$scratch/scene.txt" && return 0
        sleep 0.1
    done
    cp "$scratch/scene.txt" "$artefacts/scene-without-$title.txt" 2>/dev/null
    return 1
}

# A screenshot of the whole output into artefacts/NAME.png, once a new
# window has faded in; how many of its pixels have colour (#RRGGBB).
screenshot() {
    local name=$1
    sleep 1
    rm -f "$scratch"/shots/*.png
    mkdir -p "$scratch/shots"
    (cd "$scratch/shots" && timeout 10 weston-screenshooter) >/dev/null 2>&1
    local shot
    shot=$(ls "$scratch"/shots/*.png 2>/dev/null | head -n 1)
    [ -n "$shot" ] && mv "$shot" "$artefacts/$name.png"
}
pixels() {
    convert "$artefacts/$1.png" -fuzz 1% -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}

# ---------------------------------------------------------------- the window

"$bin/conversion-images" >"$artefacts/window.log" 2>&1 &
window_pid=$!
remember_process "$window_pid"
if grep -q "qt6-wayland" "$artefacts/window.log" 2>/dev/null ||
    { sleep 0.5 && grep -q "qt6-wayland" "$artefacts/window.log"; }; then
    signal_process "$window_pid"
    skip "Qt's Wayland platform is not installed (apt-get install qt6-wayland)"
fi
if shows "Conversion d'images"; then
    screenshot window
    # The window's ground and its yellow status box.
    [ "$(pixels window '#C0C0FF')" -gt 20000 ] || fail "the window's ground is not in the screenshot"
    [ "$(pixels window '#FFFF00')" -gt 5000 ] || fail "the window's status box is not in the screenshot"
else
    fail "conversion-images shows no window of $app_id on Wayland: $(cat "$artefacts/window.log")"
fi
signal_process "$window_pid"
wait "$window_pid" 2>/dev/null

# ---------------------------------------------------------------- the progress window

# Started as the window starts it; a failure keeps the window open.
mkdir -p "$scratch/out"
(cd "$scratch" && CONVERTIMG_PROGRESS=window exec setsid "$bin/ConvertImg" /png 'in/*.bmp' out \
    </dev/null >/dev/null 2>"$artefacts/progress.log") &
progress_pid=$!
remember_process "$progress_pid"
if shows "Conversion terminée"; then
    screenshot progress-window
    [ "$(pixels progress-window '#C0C0FF')" -gt 20000 ] ||
        fail "the progress window's ground is not in the screenshot"
else
    fail "ConvertImg shows no progress window of $app_id on Wayland: $(cat "$artefacts/progress.log")"
fi
# One signal ends it, the window open or not.
signal_process "$progress_pid" TERM
wait_end "$progress_pid"
status=$?
[ "$status" -eq 143 ] || fail "ConvertImg stopped by SIGTERM: status $status, not 143 (255: still running)"
[ "$(cd "$scratch/out" && ls -A)" = "a.png" ] ||
    fail "ConvertImg left in its result folder: $(ls -A "$scratch/out" | tr '\n' ' ')"

finish "the windows on Wayland" \
    "the window and the progress window show on Wayland; without a display both say so"
