#!/bin/sh
# scripts/licenses on the GUI: its list names exactly the packages that own
# the files the GUI loads, by the paths ldd gives for them (as given and
# with links resolved, in both forms of usrmerge's one /lib and /usr/lib),
# each with its copyright file; a list made from other libraries (those
# the program names itself only, the first package owning any file of a
# library's name) differs. The output is replaced, never written through.
#
#   licenses_test.sh SOURCE_DIR BUILD_DIR
set -eu
SOURCE_DIR=$(cd "$1" && pwd -P)
BUILD_DIR=$(cd "$2" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"

VANTEL=$BUILD_DIR/src/arm/vantel/vantel
[ -x "$VANTEL" ] || skip "no GUI built at $VANTEL"
for tool in ldd dpkg realpath; do
    command -v "$tool" >/dev/null || skip "no $tool here: the licence list is not made"
done
WORK=$(mktemp -d /tmp/nv-licenses.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

mkdir -p "$WORK/out"
# A link where the list goes: replaced, the file it leads to untouched.
echo untouched >"$WORK/elsewhere"
ln -s "$WORK/elsewhere" "$WORK/out/licenses.txt"
sh "$SOURCE_DIR/scripts/licenses" "$WORK/out/licenses.txt" "$VANTEL" 2>"$WORK/err" ||
    fail "scripts/licenses failed: $(cat "$WORK/err")"
[ "$(cat "$WORK/elsewhere")" = untouched ] || fail "the list was written through the link in its place"
[ ! -L "$WORK/out/licenses.txt" ] || fail "the link in the list's place is still there"
[ "$(find "$WORK/out" -mindepth 1 | wc -l)" -eq 1 ] || fail "left beside the list: $(ls -A "$WORK/out")"

# Every package owning a loaded file under any of its names, in one look.
ldd "$VANTEL" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $2 != "=>" && $1 ~ /^\// { print $1 }' >"$WORK/loaded"
[ -s "$WORK/loaded" ] || fail "ldd names no library of $VANTEL"
while IFS= read -r path; do
    for name in "$path" "$(realpath -e "$path")"; do
        printf '%s\n' "$name"
        case $name in
        /usr/*) printf '%s\n' "${name#/usr}" ;;
        *) printf '%s\n' "/usr$name" ;;
        esac
    done
done <"$WORK/loaded" | sort -u >"$WORK/names"
xargs -d '\n' dpkg -S <"$WORK/names" 2>/dev/null | grep -v '^\(local \)\?diversion ' |
    sed 's/: .*//; s/, /\n/g' | sed 's/:.*//' | sort -u >"$WORK/owners" || true
grep -qx libc6 "$WORK/owners" || fail "libc6 owns none of the loaded files: $(cat "$WORK/owners")"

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
    fail "the list is not the packages owning the loaded files; listed but owning none:" \
        "$(comm -13 "$WORK/shown" "$WORK/listed" | tr '\n' ' ')owning one but not listed:" \
        "$(comm -23 "$WORK/shown" "$WORK/listed" | tr '\n' ' ')"
fi

# Only the two arguments.
status=0
sh "$SOURCE_DIR/scripts/licenses" "$WORK/out/licenses.txt" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "one argument: exit status $status, not 2"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/licenses: the list names the packages of the files the GUI loads"
