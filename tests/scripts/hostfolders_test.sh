#!/bin/sh
# scripts/run and every program refuse the host's /usr and /etc as their
# root, in the programs' own words, and write nothing there; scripts/run
# refuses a root of its own whose folders link to the host's
# /usr/local/sbin or /etc or to another folder, naming the link, and
# writes and removes nothing there or below the root.
#
# Whatever they do, the host is never written: they run in a mount
# namespace of their own where /usr and /etc are overlays of the real ones
# with their upper folders on a memory file system, so that what they would
# write lands there, and that must stay empty. Network and process
# namespaces of their own keep a program that did not refuse off the host's
# ports and end it with the namespace.
#
#   hostfolders_test.sh SOURCE_DIR BUILD_DIR
set -eu
SOURCE_DIR=$(cd "$1" && pwd -P)
BUILD_DIR=$(cd "$2" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"
SKIP=77
PROGRAMS="brisko meltra priven stovik vantel voltis webrin"
for program in $PROGRAMS; do
    [ -x "$BUILD_DIR/src/arm/$program/$program" ] || skip "$program is not built"
done
command -v unshare >/dev/null 2>&1 || skip "unshare is missing"
if [ "$(id -u)" -eq 0 ]; then
    NAMESPACE="unshare --mount --propagation private --net --pid --fork"
else
    NAMESPACE="unshare --user --map-root-user --mount --net --pid --fork"
fi

WORK=$(mktemp -d /tmp/nv-hostfolders.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/layers" "$WORK/results"

# Run as `$NAMESPACE sh -c "$IN_NAMESPACE" sh WORK SOURCE_DIR BUILD_DIR
# PROGRAMS`. Nothing is started unless both overlays are in place: exit
# status 77 then. Each run's exit status and output go to WORK/results, and
# what was written into the overlays to WORK/written.
# shellcheck disable=SC2016
IN_NAMESPACE='
work=$1 source=$2 build=$3 programs=$4
mount -t tmpfs nv-hostfolders "$work/layers" || exit 77
for folder in usr etc; do
    mkdir "$work/layers/$folder" "$work/layers/$folder/upper" "$work/layers/$folder/work" || exit 77
    mount -t overlay overlay \
        -o "lowerdir=/$folder,upperdir=$work/layers/$folder/upper,workdir=$work/layers/$folder/work" "/$folder" ||
        exit 77
    [ "$(stat -f -c %T "/$folder")" = overlayfs ] || exit 77
done
cd "$work/layers" || exit 1
# run NAME ROOT COMMAND...
run() {
    name=$1 root=$2
    shift 2
    status=0
    NIVRA_ROOT=$root RUN_PREBUILT=1 BUILD_DIR=$build QT_QPA_PLATFORM=offscreen HOME=$work/layers \
        timeout -k 5 20 "$@" >"$work/results/$name.out" 2>"$work/results/$name.err" </dev/null || status=$?
    echo "$status" >"$work/results/$name.status"
}
for root in /usr /etc; do
    run "run-${root#/}" "$root" sh "$source/scripts/run"
    for program in $programs; do
        case $program in
        priven) run "$program-${root#/}" "$root" "$build/src/arm/priven/priven" check image.bin ;;
        *) run "$program-${root#/}" "$root" "$build/src/arm/$program/$program" ;;
        esac
    done
done
# Roots of their own with a folder that links out of them: to the host
# folders /usr/local/sbin (first in the PATH of root) and /etc, and to a
# folder that holds the device links of the stand-ins of another root. sys
# is written by setup-root only.
devices=$work/layers/linked/devices
mkdir -p "$devices" || exit 1
: >"$devices/ttyS2"
: >"$devices/ttyGS0"
for link in sbin:/usr/local/sbin etc:/etc dev:$devices sys:/etc; do
    folder=${link%%:*}
    root=$work/layers/linked/$folder
    mkdir -p "$root" && ln -s "${link#*:}" "$root/$folder" || exit 1
    run "run-$folder-link" "$root" sh "$source/scripts/run"
    (cd "$root" && find . -mindepth 1) >"$work/results/run-$folder-link.root"
done
ls "$devices" >"$work/devices"
(cd "$work/layers" && find usr/upper etc/upper -mindepth 1) >"$work/written"
'
status=0
$NAMESPACE sh -c "$IN_NAMESPACE" sh "$WORK" "$SOURCE_DIR" "$BUILD_DIR" "$PROGRAMS" || status=$?
if [ "$status" -eq $SKIP ]; then
    skip "no overlays over /usr and /etc in a mount namespace of their own: nothing was run"
fi
[ "$status" -eq 0 ] || { echo "the namespace ended with exit status $status"; exit 1; }

if [ -s "$WORK/written" ]; then
    fail "written into the overlays of /usr and /etc:"
    head -n 50 "$WORK/written"
fi
for root in /usr /etc; do
    expected="NIVRA_ROOT \"$root\" resolves to \"$root\", a system folder of this computer: a build not made for the instrument would take this computer for the instrument. Set NIVRA_ROOT to a directory of its own."
    for name in run $PROGRAMS; do
        result="$WORK/results/$name-${root#/}"
        [ "$(cat "$result.status")" = 1 ] || fail "$name with the root $root: exit status $(cat "$result.status"), not 1"
        [ "$(cat "$result.err")" = "$expected" ] || fail "$name with the root $root: stderr is \"$(head -c 2000 "$result.err")\""
        [ ! -s "$result.out" ] || fail "$name with the root $root: printed \"$(head -c 2000 "$result.out")\""
    done
done

# Each link is named, and nothing is written below the root either.
for link in sbin:/usr/local/sbin etc:/etc dev:$WORK/layers/linked/devices sys:/etc; do
    folder=${link%%:*}
    result="$WORK/results/run-$folder-link"
    root="$WORK/layers/linked/$folder"
    case $folder in
    sys) expected="setup-root: $root/sys leads to ${link#*:}, outside the root $root: nothing was written. Move it away and run again, or set NIVRA_ROOT to a directory of its own." ;;
    *) expected="run: $root/$folder leads to ${link#*:}, outside the root: left as it is" ;;
    esac
    [ "$(cat "$result.status")" = 1 ] || fail "run with $folder linked to ${link#*:}: exit status $(cat "$result.status"), not 1"
    grep -qxF "$expected" "$result.err" ||
        fail "run with $folder linked to ${link#*:}: the link was not named: \"$(head -c 2000 "$result.err")\""
    [ ! -s "$result.out" ] || fail "run with $folder linked to ${link#*:}: printed \"$(head -c 2000 "$result.out")\""
    [ "$(cat "$result.root")" = "./$folder" ] ||
        fail "run with $folder linked to ${link#*:}: wrote below the root: $(head -n 20 "$result.root" | tr '\n' ' ')"
done
[ "$(cat "$WORK/devices")" = "$(printf 'ttyGS0\nttyS2')" ] ||
    fail "the folder that dev linked to holds \"$(cat "$WORK/devices")\", not ttyGS0 and ttyS2"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/run and every program refused /usr and /etc as their root and wrote nothing there;" \
    "scripts/run refused roots whose folders link to /usr/local/sbin, /etc and another folder"
