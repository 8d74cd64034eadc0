#!/usr/bin/env bash
# The program as a user gets it, not as it was built: this build installed
# into a scratch DESTDIR under /usr, each installed file checked with the tool
# that a desktop or a packager uses on it, the installed ConvertImg run on a
# small folder, and one folder converted through the installed window's real
# file dialog under Xvfb (the end-to-end test's own case), the window showing
# the entry's class and the theme's icon, and the converter its progress
# window from its installed module.
#
#   installed-test.sh BUILD_FOLDER APP_ID VERSION CENTRE_TOOL ARTEFACT_FOLDER MODULE MODULE_FROM_BIN
# MODULE is the window module's path under the prefix, MODULE_FROM_BIN the
# path from bin/ by which ConvertImg finds it.
set -u
BUILD=${1:?build folder}
APP_ID=${2:?application id}
VERSION=${3:?version}
CENTRE=${4:?control centre tool}
ARTEFACTS=${5:?artefact folder}
MODULE=${6:?window module under the prefix}
MODULE_FROM_BIN=${7:?window module from bin/}
HERE=$(cd "$(dirname "$0")" && pwd)
E2E=$HERE/../../e2e

WORK=$(mktemp -d "${TMPDIR:-/tmp}/installed.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
ROOT=$WORK/root
USR=$ROOT/usr
DOC=$USR/share/doc/conversion-images
failures=0

fail() {
    echo "FAIL $*" >&2
    failures=$((failures + 1))
}

DESTDIR=$ROOT cmake --install "$BUILD" --prefix /usr >"$WORK/install.log" 2>&1 || {
    cat "$WORK/install.log" >&2
    echo "FAIL cmake --install into a scratch DESTDIR" >&2
    exit 1
}

# ---------------------------------------------------------------- what is installed

ICON_SIZES=(16 22 24 32 48 64 128 256)
expected=(
    usr/bin/ConvertImg
    usr/bin/conversion-images
    "usr/$MODULE"
    "usr/share/applications/$APP_ID.desktop"
    "usr/share/metainfo/$APP_ID.metainfo.xml"
    usr/share/man/man1/ConvertImg.1.gz
    usr/share/man/man1/conversion-images.1.gz
    usr/share/doc/conversion-images/README.md
    usr/share/doc/conversion-images/LICENSE
    usr/share/doc/conversion-images/copyright
    usr/share/doc/conversion-images/changelog.gz
    usr/share/doc/conversion-images/docs/conversion-window.png
    usr/share/doc/conversion-images/docs/conversion-finished.png
)
for size in "${ICON_SIZES[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png")
done
got=$(cd "$ROOT" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "installed files differ from the expected list:
$(diff <(echo "$want") <(echo "$got") | grep '^[<>]')"

for program in ConvertImg conversion-images; do
    [ -x "$USR/bin/$program" ] || fail "$program: not installed as an executable"
    if readelf -d "$USR/bin/$program" 2>/dev/null | grep -E 'RPATH|RUNPATH' | grep -qF "$BUILD"; then
        fail "$program: the installed program still looks for libraries in the build folder"
    fi
done
out=$(bash "$HERE/../../convertimg/progress/run/tests/program-linkage-test.sh" \
    "$USR/bin/ConvertImg" "$MODULE_FROM_BIN" 2>&1) || fail "installed ConvertImg: $out"

# ---------------------------------------------------------------- desktop entry

DESKTOP=$USR/share/applications/$APP_ID.desktop
entry() { sed -n "s/^$1=//p" "$DESKTOP"; }
if [ -f "$DESKTOP" ]; then
    out=$(desktop-file-validate "$DESKTOP" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
    [ "$(entry Name)" = "Conversion d'images" ] || fail "desktop entry: Name is '$(entry Name)'"
    [ "$(entry Icon)" = "$APP_ID" ] || fail "desktop entry: Icon is '$(entry Icon)', not the application id"
    [ "$(entry Terminal)" = false ] || fail "desktop entry: Terminal is not false"
    [ "$(entry Categories)" = "Graphics;Qt;" ] || fail "desktop entry: Categories is '$(entry Categories)'"
    exec_program=$(entry Exec | cut -d' ' -f1)
    [ -x "$USR/bin/$exec_program" ] || fail "desktop entry: Exec '$exec_program' is not an installed program"
    WM_CLASS=$(entry StartupWMClass)
    [ -n "$WM_CLASS" ] || fail "desktop entry: no StartupWMClass"
fi

# ---------------------------------------------------------------- metainfo

METAINFO=$USR/share/metainfo/$APP_ID.metainfo.xml
if [ -f "$METAINFO" ]; then
    out=$(appstreamcli validate --no-net --pedantic "$METAINFO" 2>&1) || fail "appstreamcli validate: $out"
    out=$(appstreamcli validate-tree --no-net "$ROOT" 2>&1) || fail "appstreamcli validate-tree: $out"
    grep -qF "<id>$APP_ID</id>" "$METAINFO" || fail "metainfo: its id is not $APP_ID"
    grep -qF "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$METAINFO" ||
        fail "metainfo: its launchable is not the installed desktop entry"
    grep -qF "<release version=\"$VERSION\"" "$METAINFO" || fail "metainfo: no release $VERSION"
fi

# ---------------------------------------------------------------- icons

for size in "${ICON_SIZES[@]}"; do
    icon=$USR/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
    [ -f "$icon" ] || continue
    what=$(identify -format '%m %w %h' "$icon" 2>&1)
    [ "$what" = "PNG $size $size" ] || fail "icon ${size}x${size}: '$what'"
    # A picture on a transparent ground: clear corners, an opaque middle.
    alpha=$(convert "$icon" -format '%[fx:p{0,0}.a < 0.5 && p{w/2,h/2}.a == 1]' info: 2>&1)
    [ "$alpha" = 1 ] || fail "icon ${size}x${size}: its corner is not clear or its middle not opaque"
done

# ---------------------------------------------------------------- manual pages

for page in ConvertImg conversion-images; do
    file=$USR/share/man/man1/$page.1.gz
    [ -f "$file" ] || continue
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page: groff warns: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>&1)
    for heading in NOM SYNOPSIS DESCRIPTION "VOIR AUSSI"; do
        grep -q "^$heading" <<<"$text" || fail "man $page: no section $heading"
    done
    found=$(MANPATH=$USR/share/man man -w "$page" 2>&1)
    [ "$found" = "$file" ] || fail "man $page finds '$found', not the installed page"
done
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$USR/share/man/man1/ConvertImg.1.gz" 2>/dev/null)
for part in "CODE DE RETOUR" "128 + le signal" "EXEMPLES" "/tifLZW" "--version" "ENVIRONNEMENT" \
    "CONVERTIMG_PROGRESS" "DOSSIER_RÉSULTAT"; do
    grep -qF -- "$part" <<<"$text" || fail "man ConvertImg: '$part' is missing"
done

changelog_version=$(zcat "$DOC/changelog.gz" 2>/dev/null | sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$VERSION" ] || fail "changelog: latest version '$changelog_version', the project's is $VERSION"

# ---------------------------------------------------------------- the installed converter

convertimg() { env -u DISPLAY -u WAYLAND_DISPLAY "$USR/bin/ConvertImg" "$@"; }
out=$(convertimg --version 2>&1)
[ "$out" = "ConvertImg $VERSION" ] || fail "ConvertImg --version: '$out'"
convertimg --help 2>&1 | head -n 1 | grep -q '^Usage : ConvertImg' || fail "ConvertImg --help: no usage"
convertimg -h 2>&1 | head -n 1 | grep -q 'SOURCE DOSSIER_RÉSULTAT$' ||
    fail "ConvertImg -h: not the manual's DOSSIER_RÉSULTAT"
mkdir -p "$WORK/in" "$WORK/out"
convert -size 20x10 gradient:red-blue "BMP3:$WORK/in/a.bmp" &&
    convert -size 7x5 xc:green "BMP3:$WORK/in/B.BMP" || fail "fixture: cannot make BMPs"
out=$(cd "$WORK" && convertimg /png 'in/*.bmp' out 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "installed ConvertImg on a folder: status $status: $out"
[ "$(cd "$WORK/out" && LC_ALL=C ls -A | tr '\n' ' ')" = "B.png a.png " ] ||
    fail "installed ConvertImg: results are '$(ls -A "$WORK/out" | tr '\n' ' ')'"
[ "$(identify -format '%m %w %h' "$WORK/out/a.png" 2>&1)" = "PNG 20 10" ] ||
    fail "installed ConvertImg: a.png is not a 20x10 PNG"

# ---------------------------------------------------------------- the installed window

[ "$failures" -eq 0 ] || {
    echo "FAILED: $failures checks of the installed form" >&2
    exit 1
}
E2E_CASES=defaults_folder_of_bmps E2E_WM_CLASS=$WM_CLASS \
    E2E_ICON=$USR/share/icons/hicolor/32x32/apps/$APP_ID.png \
    bash "$E2E/run-under-xvfb.sh" "$USR/bin" "$CENTRE" "$ARTEFACTS" || {
    echo "FAIL the installed window under Xvfb (screenshots in $ARTEFACTS)" >&2
    exit 1
}
echo "the installed form passed every check"
