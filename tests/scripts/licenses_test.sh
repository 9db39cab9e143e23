#!/bin/sh
# scripts/licenses on the GUI: its list names exactly the packages that own
# the libraries the GUI has mapped once it has started as scripts/run starts
# it (on the VNC platform, with the plugins Qt loads for it), each with its
# copyright file; a list made from other libraries (those the program
# links only, the first package owning any file of a library's name)
# differs. The output is replaced, never written through.
#
#   licenses_test.sh SOURCE_DIR BUILD_DIR
set -eu
SOURCE_DIR=$(cd "$1" && pwd -P)
BUILD_DIR=$(cd "$2" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"

VANTEL=$BUILD_DIR/src/arm/vantel/vantel
[ -x "$VANTEL" ] || skip "no GUI built at $VANTEL"
for tool in ldd dpkg realpath qtpaths qtplugininfo; do
    command -v "$tool" >/dev/null || skip "no $tool here: the licence list is not made"
done
WORK=$(mktemp -d /tmp/nv-licenses.XXXXXX)
gui=""
cleanup() {
    if [ -n "$gui" ]; then
        kill "$gui" 2>/dev/null || true
        wait "$gui" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/out"
# A link where the list goes: replaced, the file it leads to untouched.
echo untouched >"$WORK/elsewhere"
ln -s "$WORK/elsewhere" "$WORK/out/licenses.txt"
# With the platform that scripts/run gives the GUI when it is given none.
env -u QT_QPA_PLATFORM sh "$SOURCE_DIR/scripts/licenses" "$WORK/out/licenses.txt" "$VANTEL" 2>"$WORK/err" ||
    fail "scripts/licenses failed: $(cat "$WORK/err")"
[ "$(cat "$WORK/elsewhere")" = untouched ] || fail "the list was written through the link in its place"
[ ! -L "$WORK/out/licenses.txt" ] || fail "the link in the list's place is still there"
[ "$(find "$WORK/out" -mindepth 1 | wc -l)" -eq 1 ] || fail "left beside the list: $(ls -A "$WORK/out")"

# The GUI as sim/runit starts it, on a root of its own, with no meltra: it
# has loaded its plugins once it waits for meltra. A port that another
# program holds leaves the GUI without a screen, its plugins loaded all the
# same.
port=$((30000 + $(od -An -N2 -tu2 /dev/urandom) % 20000))
KEY_MASK=$BUILD_DIR/src/arm/vantel/images/pictures/keymask-panel.png
mkdir "$WORK/root"
: >"$WORK/gui.out"
(
    [ ! -f "$KEY_MASK" ] || export QT_VNC_SCREEN_KEY_MASK="$KEY_MASK" QT_VNC_SCREEN_POSITION=40,40
    unset LOG4CPLUS_APPENDER
    exec env NIVRA_ROOT="$WORK/root" QT_QPA_PLATFORM="vnc:size=640x400:port=$port" \
        FONTCONFIG_FILE="$SOURCE_DIR/sim/fonts/fonts.conf" VANTEL_MEMORY_LIMIT_BYTES=0 \
        "$VANTEL" >"$WORK/gui.out" 2>&1 </dev/null
) &
gui=$!
tries=0
while ! grep -qF "Waiting for meltra's instrument configuration" "$WORK/gui.out" && kill -0 "$gui" 2>/dev/null; do
    [ $tries -lt 900 ] || break
    sleep 0.1
    tries=$((tries + 1))
done
grep -qF "Waiting for meltra's instrument configuration" "$WORK/gui.out" || {
    fail "the GUI did not come up: $(tail -20 "$WORK/gui.out")"
    exit 1
}
awk '$6 ~ /^\// && $6 ~ /\.so(\.[0-9]+)*$/ { print $6 }' "/proc/$gui/maps" | sort -u >"$WORK/mapped"
kill "$gui"
wait "$gui" 2>/dev/null || true
gui=""
grep -q '/platforms/libqvnc\.so$' "$WORK/mapped" || fail "the GUI mapped no VNC platform plugin: $(cat "$WORK/mapped")"

# The packages owning the mapped libraries, by both forms of usrmerge's one
# /lib and /usr/lib.
while IFS= read -r path; do
    printf '%s\n' "$path"
    case $path in
    /usr/*) printf '%s\n' "${path#/usr}" ;;
    *) printf '%s\n' "/usr$path" ;;
    esac
done <"$WORK/mapped" >"$WORK/names"
xargs -d '\n' dpkg -S <"$WORK/names" 2>/dev/null | grep -v '^\(local \)\?diversion ' |
    sed 's/: .*//; s/, /\n/g' | sed 's/:.*//' | sort -u >"$WORK/owners" || true
grep -qx libc6 "$WORK/owners" || fail "libc6 owns none of the mapped libraries: $(cat "$WORK/owners")"

# The list as it should be: those packages that have a copyright file, in
# the list's format.
while IFS= read -r package; do
    if [ -r "/usr/share/doc/$package/copyright" ]; then
        printf '%s\n\n' "$package"
        cat "/usr/share/doc/$package/copyright"
        printf '\n'
    fi
done <"$WORK/owners" >"$WORK/expected"
while IFS= read -r package; do
    [ ! -r "/usr/share/doc/$package/copyright" ] || printf '%s\n' "$package"
done <"$WORK/owners" >"$WORK/shown"
if ! cmp -s "$WORK/expected" "$WORK/out/licenses.txt"; then
    # The names in the list: a package name between empty lines.
    awk 'prev == "" && $0 ~ /^[a-z0-9][a-z0-9+.-]+$/ { candidate = $0; getline after
             if (after == "") print candidate; prev = after; next }
         { prev = $0 }' "$WORK/out/licenses.txt" | sort -u >"$WORK/listed"
    fail "the list is not the packages owning the libraries the GUI mapped, with their copyright files;" \
        "listed but owning none: $(comm -13 "$WORK/shown" "$WORK/listed" | tr '\n' ' ')owning one but not listed:" \
        "$(comm -23 "$WORK/shown" "$WORK/listed" | tr '\n' ' ')"
fi

# Only the two arguments.
status=0
sh "$SOURCE_DIR/scripts/licenses" "$WORK/out/licenses.txt" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "one argument: exit status $status, not 2"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/licenses: the list names the packages of the libraries the GUI mapped once it had started"
