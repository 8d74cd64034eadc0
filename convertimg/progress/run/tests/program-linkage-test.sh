#!/usr/bin/env bash
# ConvertImg links no library of the window's (Qt, X11, xcb and what they
# pull in): those cost every start some 15 ms, and most runs show no window.
# The window's module, where there is one, sits where the program looks for
# it, exports its entry alone, and keeps no stop flag of its own ("Annuler"
# must stop the program's run, not a copy's).
#
#   program-linkage-test.sh PROGRAM [MODULE_FROM_BIN]
set -u
PROGRAM=${1:?program}
FROM_BIN=${2:-}
failures=0
fail() {
    echo "FAIL $*" >&2
    failures=$((failures + 1))
}

WINDOW_LIBRARIES='lib(Qt|X|xcb|EGL|GL|OpenGL|fontconfig|freetype|harfbuzz|glib|gobject|gthread|gio|dbus|wayland|xkbcommon|icu|md4c|double-conversion)'

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

linked=$(needed "$PROGRAM")
[ -n "$linked" ] || fail "$PROGRAM: readelf finds no NEEDED entry"
bad=$(grep -E "^$WINDOW_LIBRARIES" <<<"$linked")
[ -z "$bad" ] || fail "ConvertImg links window libraries: $(echo $bad)"
# What the loader brings in at start, the codecs' own libraries included.
bad=$(ldd "$PROGRAM" | awk '{print $1}' | grep -E "^$WINDOW_LIBRARIES")
[ -z "$bad" ] || fail "ConvertImg loads window libraries at start: $(echo $bad)"
! readelf -d "$PROGRAM" | grep -qE 'RPATH|RUNPATH' || fail "ConvertImg has an RPATH"

if [ -n "$FROM_BIN" ]; then
    MODULE=$(dirname "$(readlink -f "$PROGRAM")")/$FROM_BIN
    if [ ! -f "$MODULE" ]; then
        fail "no window module at $MODULE"
    else
        needed "$MODULE" | grep -q '^libQt6Widgets' || fail "$MODULE does not link Qt Widgets"
        ! readelf -d "$MODULE" | grep -qE 'RPATH|RUNPATH' || fail "$MODULE has an RPATH"
        exported=$(nm -D --defined-only "$MODULE" | awk '{print $3}' |
            grep -vxE '__bss_start|_edata|_end|_init|_fini')
        [ "$exported" = convertimg_progress_window_run ] ||
            fail "$MODULE exports more than its entry: $(echo $exported)"
        own=$(nm -C "$MODULE" | grep -E 'convertimg::(requestStop|stopRequested)\(')
        [ -z "$own" ] || fail "$MODULE has a stop flag of its own: $own"
    fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "ConvertImg links no window library${FROM_BIN:+; its window module is in place}"
