#!/usr/bin/env bash
# The whole program as a person uses it, on the X display this runs on: the
# real window and converter, clicks and keys as input events, a path typed into
# the real file dialog, the results opened and checked.
#
#   desktop-test.sh BIN_FOLDER CENTRE_TOOL [ARTEFACT_FOLDER]
#
# BIN_FOLDER holds conversion-images and ConvertImg; CENTRE_TOOL prints where a
# control lies (e2e-control-centre). Screenshots go to ARTEFACT_FOLDER.
# Each case starts the program afresh with a HOME and data folder of its own.
set -u
BIN=$(cd "${1:?bin folder}" && pwd)
CENTRE=${2:?control centre tool}
ARTEFACTS=${3:-$PWD/e2e-artefacts}
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/desktop.sh
source "$HERE/lib/desktop.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/e2e-desktop.XXXXXX")
cleanup() {
    stop_window_manager
    rm -rf "$WORK"
}
trap cleanup EXIT

RESULT_STATUS='Résultat en C:\Windows\Temp\Pelvar'

# ---------------------------------------------------------------- the cases

# Defaults (read Bmp, write Jpg, folder mode, quality 80) on a folder of BMPs:
# every BMP becomes a JPG, whatever the case of its extension; nothing else.
case_defaults_folder_of_bmps() {
    local src=$CASE_DIR/home/Images/sortie
    image "$src/plage.bmp" 64 48
    image "$src/MONTAGNE.BMP" 30 20
    image "$src/foret.bmp" 17 13 -colors 16 -type Palette
    image "$src/notes.png" 20 20
    start_program "$BIN"

    # A cancelled dialog first, so that the later status is a change.
    click "$MAIN" Form1 Command1
    cancel_file_dialog
    expect_status "$MAIN" "Aucun fichier sélectionné" "cancelled dialog"

    click "$MAIN" Form1 Command1
    pick_file "$src/plage.bmp"
    wait_converter
    converter_source_is "$src/*.bmp"
    screenshot conversion-finished >/dev/null
    expect_status "$MAIN" "$RESULT_STATUS" "after the run"
    wait_converter_gone

    only_files "$(pelvar)" plage.jpg MONTAGNE.jpg foret.jpg
    check_image "$(pelvar)/plage.jpg" JPEG 64 48
    check_image "$(pelvar)/MONTAGNE.jpg" JPEG 30 20
    check_image "$(pelvar)/foret.jpg" JPEG 17 13
    local quality
    quality=$(identify -format '%Q' "$(pelvar)/plage.jpg")
    [ "$quality" = 80 ] || fail "result: JPEG quality $quality, expected the slider's 80"
    quit_program
}

# One file, PNG to Tif Lzw: only the picked file, losslessly.
case_single_png_to_tif_lzw() {
    local src=$CASE_DIR/home/Dessins
    image "$src/dessin.png" 50 40
    image "$src/autre.png" 10 10
    start_program "$BIN"
    click "$MAIN" Form1 Option9  # read Png
    click "$MAIN" Form1 Option20 # write Tif Lzw
    click "$MAIN" Form1 Option23 # Monoconversion
    click "$MAIN" Form1 Command1
    pick_file "$src/dessin.png"
    wait_converter
    expect_status "$MAIN" "$RESULT_STATUS" "after the run"
    wait_converter_gone

    only_files "$(pelvar)" dessin.tif
    check_image "$(pelvar)/dessin.tif" TIFF 50 40
    local compression
    compression=$(identify -format '%C' "$(pelvar)/dessin.tif[0]")
    [ "$compression" = LZW ] || fail "result: TIFF compression $compression, expected LZW"
    same_pixels "$src/dessin.png" "$(pelvar)/dessin.tif"
    quit_program
}

# One TIFF to each of the write formats no other case takes through a whole
# run (Bmp, Pcx, Tga, Tif Pck, Png), each a lossless copy of its pixels; then
# Tif to Gif, refused before any dialog. The read button " Tif" is clicked at
# the middle of its tall face, away from its indicator and caption.
case_tif_to_each_write_format() {
    local src=$CASE_DIR/home/Scans
    image "$src/page.tif" 45 35
    start_program "$BIN"
    click "$MAIN" Form1 Option8  # read Tif
    click "$MAIN" Form1 Option23 # Monoconversion
    local row option format file expected=()
    for row in "Option10 BMP3 page.bmp" "Option13 PCX page.pcx" "Option14 TGA page.tga" \
        "Option19 TIFF page.tif" "Option22 PNG page.png"; do
        read -r option format file <<<"$row"
        click "$MAIN" Form1 "$option"
        click "$MAIN" Form1 Command1
        pick_file "$src/page.tif"
        wait_converter
        expect_status "$MAIN" "$RESULT_STATUS" "$option: after the run"
        wait_converter_gone
        expected+=("$file")
        only_files "$(pelvar)" "${expected[@]}"
        check_image "$(pelvar)/$file" "$format" 45 35
        same_pixels "$src/page.tif" "$(pelvar)/$file"
    done
    local compression
    compression=$(identify -format '%C' "$(pelvar)/page.tif[0]")
    [ "$compression" = RLE ] || [ "$compression" = PackBits ] ||
        fail "Tif Pck: TIFF compression $compression, expected PackBits"

    click "$MAIN" Form1 Option16 # write Gif
    click "$MAIN" Form1 Command1
    expect_status "$MAIN" "Opération abandonnée. La conversion de tif en gif donne de mauvais résultats" "gif rule"
    no_window "$PROGRAM" "$DIALOG_TITLE" || fail "gif rule: a file dialog was shown"
    only_files "$(pelvar)" "${expected[@]}"
    quit_program
}

# Under "Mes documents", with blanks and long names: the picked file, or the
# folder's BMPs, are copied to the staging folder and converted from there
# under short names; the originals stay as they were, and closing the window
# removes the staging folder.
mes_documents_fixture() {
    MES="$CASE_DIR/home/Mes documents/Photos de vacances"
    image "$MES/Anniversaire de Marie.bmp" 40 30
    image "$MES/Coucher de soleil sur la mer.bmp" 36 24
    image "$MES/Carte postale.png" 12 12
    (cd "$MES" && md5sum -- *) >"$CASE_DIR/originals.md5"
}

originals_untouched() {
    (cd "$MES" && md5sum --quiet -c "$CASE_DIR/originals.md5") >/dev/null 2>&1 ||
        fail "originals: the files under Mes documents changed"
    only_files "$MES" "Anniversaire de Marie.bmp" "Coucher de soleil sur la mer.bmp" "Carte postale.png"
}

case_mes_documents_single() {
    mes_documents_fixture
    start_program "$BIN"
    click "$MAIN" Form1 Option23 # Monoconversion
    click "$MAIN" Form1 Command1
    pick_file "$MES/Anniversaire de Marie.bmp"
    wait_converter
    converter_source_is "$(tempo)/Anniversaire de Marie.bmp"
    expect_status "$MAIN" "$RESULT_STATUS" "after the run"
    wait_converter_gone

    only_files "$(tempo)" "Anniversaire de Marie.bmp"
    cmp -s "$MES/Anniversaire de Marie.bmp" "$(tempo)/Anniversaire de Marie.bmp" ||
        fail "staging: the copy differs from the original"
    only_files "$(pelvar)" "Anniversaire de Marie.jpg"
    check_image "$(pelvar)/Anniversaire de Marie.jpg" JPEG 40 30
    quit_program
    [ ! -e "$(tempo)" ] || fail "close: the staging folder is still there"
    originals_untouched
}

case_mes_documents_folder() {
    mes_documents_fixture
    start_program "$BIN"
    click "$MAIN" Form1 Command1
    pick_file "$MES/Coucher de soleil sur la mer.bmp"
    wait_converter
    converter_source_is "$(tempo)/*.bmp"
    expect_status "$MAIN" "$RESULT_STATUS" "after the run"
    wait_converter_gone

    only_files "$(tempo)" "Anniversaire de Marie.bmp" "Coucher de soleil sur la mer.bmp"
    only_files "$(pelvar)" "Anniversaire de Marie.jpg" "Coucher de soleil sur la mer.jpg"
    check_image "$(pelvar)/Anniversaire de Marie.jpg" JPEG 40 30
    check_image "$(pelvar)/Coucher de soleil sur la mer.jpg" JPEG 36 24
    quit_program
    [ ! -e "$(tempo)" ] || fail "close: the staging folder is still there"
    originals_untouched
}

# Read Jpg, write Gif: refused before any dialog is shown.
case_jpg_to_gif_refused() {
    start_program "$BIN"
    click "$MAIN" Form1 Option7  # read Jpg
    click "$MAIN" Form1 Option16 # write Gif
    click "$MAIN" Form1 Command1
    expect_status "$MAIN" "Opération abandonnée. La conversion de jpg en gif donne de mauvais résultats" "gif rule"
    no_window "$PROGRAM" "$DIALOG_TITLE" || fail "gif rule: a file dialog was shown"
    only_files "$(pelvar)"
    quit_program
}

# The program copied to a folder without the converter: "Conversion avortée",
# and no result.
case_converter_missing() {
    local alone=$CASE_DIR/home/Programme
    mkdir -p "$alone"
    cp "$BIN/conversion-images" "$alone/"
    image "$CASE_DIR/home/Images/seule.bmp" 8 8
    start_program "$alone"
    click "$MAIN" Form1 Command1
    pick_file "$CASE_DIR/home/Images/seule.bmp"
    expect_status "$MAIN" "Conversion avortée" "no converter"
    [ -z "$(xdotool search --onlyvisible --name "$PROGRESS_TITLE" 2>/dev/null)" ] ||
        fail "no converter: a progress window appeared"
    only_files "$(pelvar)"
    quit_program
}

# "A Propos" and "Aide" open their windows with their printed text; closing the
# main window leaves both open, whichever was opened last (the window that the
# window manager then activates is not activated by the person: About stays),
# and the program runs until both are closed.
about_and_help_then_quit() {
    local about help
    start_program "$BIN"
    for button in "$@"; do
        click "$MAIN" Form1 "$button"
        case $button in
        Command3)
            wait_window about "$PROGRAM" '^ A propos$' "A Propos"
            until_true "$WINDOW_WAIT" printed "$about" Form2 ||
                fail "A Propos: no text printed in the window"
            ;;
        Command4)
            wait_window help "$PROGRAM" '^ Aide$' "Aide"
            until_true "$WINDOW_WAIT" printed "$help" Form3 ||
                fail "Aide: no text printed in the window"
            # Help, the larger, lies over the main window's buttons and over
            # About: aside, as a person would move it.
            xdotool windowmove --sync "$help" 0 0
            ;;
        esac
    done

    click "$MAIN" Form1 Command2 # Quitter
    wait_no_window "$PROGRAM" "$MAIN_TITLE" "Quitter"
    sleep 1 # time for the window manager to hand the focus on
    alive "$PROGRAM" || fail "Quitter: the program ended with its information windows open"
    has_window "$PROGRAM" '^ A propos$' || fail "Quitter: the About window closed too"
    has_window "$PROGRAM" '^ Aide$' || fail "Quitter: the Help window closed too"

    click "$about" Form2 Command1 # O K
    wait_no_window "$PROGRAM" '^ A propos$' "A propos O K"
    alive "$PROGRAM" || fail "A propos O K: the program ended with the Help window open"
    has_window "$PROGRAM" '^ Aide$' || fail "A propos O K: the Help window closed too"

    click "$help" Form3 Command1 # OK
    wait_no_window "$PROGRAM" '^ Aide$' "Aide OK"
    wait_program_end "last window closed"
}

case_about_then_help() {
    about_and_help_then_quit Command3 Command4
}

case_help_then_about() {
    about_and_help_then_quit Command4 Command3
}

# Escape closes an information window as its button does; the main window
# stays.
case_escape_closes_information_windows() {
    local about help
    start_program "$BIN"
    click "$MAIN" Form1 Command3
    wait_window about "$PROGRAM" '^ A propos$' "A Propos"
    activate "$about" "About"
    xdotool key Escape
    wait_no_window "$PROGRAM" '^ A propos$' "Escape in About"
    click "$MAIN" Form1 Command4
    wait_window help "$PROGRAM" '^ Aide$' "Aide"
    activate "$help" "Help"
    xdotool key Escape
    wait_no_window "$PROGRAM" '^ Aide$' "Escape in Help"
    has_window "$PROGRAM" "$MAIN_TITLE" || fail "Escape: the main window closed"
    quit_program
}

# Each window is centred by its outer frame, title bar included, on its first
# showing and on later ones, and About and Help cannot be resized. About's
# Activate event comes only from within the program: switching to another
# program and back leaves it open, from the main window and back closes it.
case_windows_placed_and_activated() {
    local about help
    start_program "$BIN"
    expect_centred "$MAIN" "main window"
    start_other_program

    click "$MAIN" Form1 Command3
    wait_window about "$PROGRAM" '^ A propos$' "A Propos"
    until_true "$WINDOW_WAIT" printed "$about" Form2 || fail "A Propos: no text printed"
    expect_centred "$about" "About, first showing"
    expect_fixed_size "$about" "About"
    activate "$OTHER" "to another program"
    sleep 1 # a moment there, as a person would: the program has seen its focus go
    activate "$about" "back to About from another program"
    sleep 1
    has_window "$PROGRAM" '^ A propos$' || fail "back from another program: the About window closed"
    # From the main window and back: the About window closes, and the next
    # "A Propos" shows it again.
    activate "$MAIN" "to the main window"
    xdotool windowactivate "$about" >/dev/null 2>&1 # it closes as it becomes active
    wait_no_window "$PROGRAM" '^ A propos$' "About activated from the main window"
    click "$MAIN" Form1 Command3
    wait_window about "$PROGRAM" '^ A propos$' "A Propos again"
    until_true "$WINDOW_WAIT" printed "$about" Form2 || fail "A Propos again: no text printed"
    expect_centred "$about" "About, second showing"
    click "$about" Form2 Command1 # O K
    wait_no_window "$PROGRAM" '^ A propos$' "A propos O K"

    click "$MAIN" Form1 Command4
    wait_window help "$PROGRAM" '^ Aide$' "Aide"
    until_true "$WINDOW_WAIT" printed "$help" Form3 || fail "Aide: no text printed"
    expect_centred "$help" "Help, first showing"
    expect_fixed_size "$help" "Help"
    click "$help" Form3 Command1 # OK
    wait_no_window "$PROGRAM" '^ Aide$' "Aide OK"
    click "$MAIN" Form1 Command4
    wait_window help "$PROGRAM" '^ Aide$' "Aide again"
    expect_centred "$help" "Help, second showing"
    click "$help" Form3 Command1 # OK
    wait_no_window "$PROGRAM" '^ Aide$' "Aide OK again"
    quit_program
}

# A window shows printed text when its area above the button holds dark
# pixels (the text is drawn in the default text colour on a light ground).
printed() {
    local top darkest
    client_geometry "$1" || return 1
    read -r _ top < <("$CENTRE" "$2" Command1 "$GW" "$GH") || return 1
    top=$((top * 2 / 3))
    darkest=$(xwd -id "$1" -silent 2>/dev/null | convert xwd:- -crop "${GW}x${top}+0+0" +repage \
        -colorspace Gray -format '%[fx:minima]' info: 2>/dev/null) || return 1
    awk -v d="$darkest" 'BEGIN { exit !(d != "" && d < 0.4) }'
}

# ---------------------------------------------------------------- the run

CASES=(
    defaults_folder_of_bmps
    single_png_to_tif_lzw
    tif_to_each_write_format
    mes_documents_single
    mes_documents_folder
    jpg_to_gif_refused
    converter_missing
    about_then_help
    help_then_about
    escape_closes_information_windows
    windows_placed_and_activated
)
# E2E_CASES="name ..." runs only those (while working on one).
[ -n "${E2E_CASES:-}" ] && read -ra CASES <<<"$E2E_CASES"

for tool in xdotool xwininfo xprop xlogo xwd xclip openbox convert identify compare md5sum; do
    command -v "$tool" >/dev/null || {
        echo "FAIL missing tool: $tool (scripts/install-deps.sh installs it)" >&2
        exit 1
    }
done
[ -x "$BIN/conversion-images" ] && [ -x "$BIN/ConvertImg" ] || {
    echo "FAIL $BIN lacks conversion-images or ConvertImg" >&2
    exit 1
}
[ -n "${DISPLAY:-}" ] || {
    echo "FAIL no DISPLAY: run under xvfb-run" >&2
    exit 1
}

# A window manager, as on a desktop: it gives the focus to new windows and
# brings them to the front.
CASE=setup
start_window_manager "$WORK/openbox.log" || fail "the window manager did not start"

failed=()
for name in "${CASES[@]}"; do
    CASE=$name
    CASE_DIR=$WORK/$name
    mkdir -p "$CASE_DIR/home"
    echo "== $name"
    (
        trap kill_case_processes EXIT
        "case_$name"
    )
    if [ $? -ne 0 ]; then
        failed+=("$name")
        [ -s "$CASE_DIR/program.log" ] && sed "s/^/  [$name] program: /" "$CASE_DIR/program.log" >&2
    else
        echo "   ok"
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "FAILED cases: ${failed[*]} (screenshots in $ARTEFACTS)" >&2
    exit 1
fi
echo "all ${#CASES[@]} cases passed"
