#!/bin/sh
# scripts/run lays its stand-ins, templates and tool links out over what it
# wrote there before, also once they changed in the tree (a pull), and
# never over a file of another's: it names that file, leaves the root as
# it was and starts nothing. Nor on a filesystem without room for it.
#
# The script runs from a copy of the tree, as "scripts/run priven" with a
# stand-in for the flash tool and the build's setup-root, which checks and
# lays out the root: it lays the root out and ends.
#
#   runlayout_test.sh SOURCE_DIR BUILD_DIR
set -eu
SOURCE_DIR=$(cd "$1" && pwd -P)
BUILD_DIR=$(cd "$2" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"

WORK=$(mktemp -d /tmp/nv-layout.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

TREE="$WORK/tree"
mkdir -p "$TREE/sim" "$WORK/build/src/arm/priven" "$WORK/build/sim"
cp "$BUILD_DIR/sim/setup-root" "$WORK/build/sim/"
cp -R "$SOURCE_DIR/scripts" "$TREE/scripts"
cp -R "$SOURCE_DIR/sim/bin" "$SOURCE_DIR/sim/etc" "$TREE/sim/"
mkdir -p "$TREE/sim/runit"
cp "$SOURCE_DIR/sim/runit/services" "$TREE/sim/runit/"
printf '#!/bin/sh\necho flashed\n' >"$WORK/build/src/arm/priven/priven"
chmod 0755 "$WORK/build/src/arm/priven/priven"
# The services' programs too, for the cases that lay their folders out:
# stand-ins never run.
for program in $(awk '!/^#/ && NF && $3 ~ /\// { print $3 }' "$TREE/sim/runit/services"); do
    mkdir -p "$WORK/build/${program%/*}"
    printf '#!/bin/sh\n' >"$WORK/build/$program"
    chmod 0755 "$WORK/build/$program"
done

# run NAME ROOT: scripts/run of the copy with NIVRA_ROOT set to ROOT; its
# exit status in $status.
run() {
    status=0
    NIVRA_ROOT=$2 RUN_PREBUILT=1 BUILD_DIR="$WORK/build" \
        sh "$TREE/scripts/run" priven check image.bin >"$WORK/$1.out" 2>"$WORK/$1.err" </dev/null || status=$?
}
# Every name below ROOT with its kind, mode, size, time of change and link.
snapshot() {
    find "$1" -printf '%p %y %m %s %C@ %l\n' | sort
}

ROOT="$WORK/root"
run first "$ROOT"
[ "$status" -eq 0 ] || fail "first: exit status $status: $(cat "$WORK/first.err")"
for tool in "$TREE"/sim/bin/*; do
    cmp -s "$tool" "$ROOT/sbin/${tool##*/}" && cmp -s "$tool" "$ROOT/usr/bin/${tool##*/}" ||
        fail "first: ${tool##*/} was not laid out"
done
# Beside them, the file that names their root, for a call without
# NIVRA_ROOT.
[ "$(cat "$ROOT/sbin/nivra-root")" = "$ROOT" ] && [ "$(cat "$ROOT/usr/bin/nivra-root")" = "$ROOT" ] ||
    fail "first: the stand-ins' root was not named beside them"

# A stand-in changed by a pull replaces the one the first run wrote.
printf '# changed by a pull\n' >>"$TREE/sim/bin/sv"
run pulled "$ROOT"
[ "$status" -eq 0 ] || fail "pulled: exit status $status: $(cat "$WORK/pulled.err")"
cmp -s "$TREE/sim/bin/sv" "$ROOT/sbin/sv" && cmp -s "$TREE/sim/bin/sv" "$ROOT/usr/bin/sv" ||
    fail "pulled: the older stand-in was kept"

# Files of another's where the script lays its own out: in a root it laid
# out before, and in one it never did. Each case is a copy of that root,
# changed by CHANGE (run in it), with the file at PATH not the script's.
FRESH="$WORK/fresh"
mkdir -p "$FRESH/sbin"
# refused NAME FROM CHANGE: a copy of the root FROM at $WORK/NAME (in
# $root), changed by CHANGE (run in it), is refused: exit status 1, the
# flash tool not started and the copy left as it was.
refused() {
    root="$WORK/$1"
    cp -a "$2" "$root"
    (cd "$root" && eval "$3")
    before=$(snapshot "$root")
    run "$1" "$root"
    [ "$status" -eq 1 ] || fail "$1: exit status $status, not 1"
    [ ! -s "$WORK/$1.out" ] || fail "$1: started the flash tool"
    [ "$(snapshot "$root")" = "$before" ] || fail "$1: the root was changed"
}
while IFS='|' read -r name from path change; do
    refused "$name" "$from" "$change"
    grep -qxF "run: $root/$path was not written by scripts/run: left as it is" "$WORK/$name.err" ||
        fail "$name: $path was not named: $(cat "$WORK/$name.err")"
done <<EOF
changed-by-hand|$ROOT|sbin/shutdown|printf 'halt\n' >>sbin/shutdown
hosts-tool|$FRESH|sbin/shutdown|cp /bin/true sbin/shutdown
other-root-named|$ROOT|usr/bin/nivra-root|echo /tmp/other >usr/bin/nivra-root
linked-stand-in|$ROOT|usr/bin/sv|rm usr/bin/sv && ln -s /bin/true usr/bin/sv
folder-for-template|$ROOT|etc/rtl_hostapd_2G_nivra_template.conf|rm etc/rtl_hostapd_2G_nivra_template.conf && mkdir etc/rtl_hostapd_2G_nivra_template.conf
other-tzselect|$ROOT|usr/bin/tzselect|ln -sfn /bin/true usr/bin/tzselect
zoneinfo-folder|$ROOT|usr/share/zoneinfo|rm usr/share/zoneinfo && mkdir usr/share/zoneinfo
EOF

# A file where the run makes a folder, in a root laid out before and in one
# never laid out: refused before anything is written, in one line that
# names it and says why, from the check that finds it (STEP: the run's for
# its folders, setup-root's for those only the fake sysfs holds). Each case
# is a copy of that root, changed by CHANGE (run in it), with a file at
# PATH.
while IFS='|' read -r name from path step change; do
    refused "$name" "$from" "$change"
    expected="$step: cannot make the folder $root/$path: a file that is no folder is there: nothing was written. Move it away and run again, or set NIVRA_ROOT to a directory of its own."
    [ "$(cat "$WORK/$name.err")" = "$expected" ] ||
        fail "$name: not refused in one line that names $path: $(head -c 2000 "$WORK/$name.err")"
done <<EOF
var-file|$FRESH|var|run|: >var
dev-file|$ROOT|dev|run|rm -r dev && : >dev
sbin-file|$FRESH|sbin|run|rmdir sbin && : >sbin
service-folder-file|$FRESH|etc/service|run|mkdir etc && : >etc/service
console-logs-file|$ROOT|var/lib/nivra/log|run|rm -r var/lib/nivra/log && : >var/lib/nivra/log
sys-file|$FRESH|sys|setup-root|: >sys
EOF

# A root that nothing can be written below, on a read-only mount in a
# mount namespace of its own: refused in one line, not one for each of its
# folders.
if [ "$(id -u)" -eq 0 ]; then
    OWN_MOUNTS="unshare --mount --propagation private"
else
    OWN_MOUNTS="unshare --user --map-root-user --mount"
fi
root="$WORK/read-only"
cp -a "$FRESH" "$root"
before=$(snapshot "$root")
status=77
if $OWN_MOUNTS true 2>/dev/null; then
    status=0
    # shellcheck disable=SC2016
    $OWN_MOUNTS sh -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" "$1" || exit 77
        NIVRA_ROOT=$1 RUN_PREBUILT=1 BUILD_DIR=$2 sh "$3" priven check image.bin >"$4.out" 2>"$4.err" </dev/null' \
        sh "$root" "$WORK/build" "$TREE/scripts/run" "$WORK/read-only" 2>/dev/null || status=$?
fi
if [ "$status" -eq 77 ]; then
    skip_case "no read-only mount in a mount namespace of its own: the read-only root was left out"
else
    [ "$status" -eq 1 ] || fail "read-only: exit status $status, not 1"
    expected="run: cannot write below $root: Read-only file system: nothing was written. Set NIVRA_ROOT to a directory of its own."
    [ "$(cat "$WORK/read-only.err")" = "$expected" ] ||
        fail "read-only: not refused in one line: $(head -c 2000 "$WORK/read-only.err")"
    [ ! -s "$WORK/read-only.out" ] || fail "read-only: started the flash tool"
    [ "$(snapshot "$root")" = "$before" ] || fail "read-only: the root was changed"
fi

# on_full_fs NAME FREE PREPARE COMMAND: in a mount namespace of its own, a
# 3-MiB tmpfs at $WORK/NAME.fs with the root $root=$WORK/NAME.fs/root on
# it, PREPARE run there, the tmpfs then filled up to FREE KiB free, then
# COMMAND run with its output and error in $WORK/NAME.out and .err and its
# exit status in $status; the root's listing before and after COMMAND in
# $WORK/NAME.before and .after. $status is 77 where this computer gives no
# such namespace or mount. PREPARE and COMMAND see $root, $tree (the
# tree's copy) and $build (its build).
on_full_fs() {
    root="$WORK/$1.fs/root"
    mkdir -p "$WORK/$1.fs"
    status=77
    $OWN_MOUNTS true 2>/dev/null || return 0
    status=0
    # shellcheck disable=SC2016
    $OWN_MOUNTS sh -c 'root=$1 tree=$2 build=$3 free=$4 work=$5
        list() { find "$root" -printf "%P %y %m %s %C@ %l\n" 2>/dev/null | sort; }
        mount -t tmpfs -o size=3m tmpfs "${root%/*}" || exit 77
        eval "$6" || exit 90
        dd if=/dev/zero of="${root%/*}/filler" bs=4096 2>/dev/null
        truncate -s "-${free}K" "${root%/*}/filler" || exit 91
        list >"$work.before"
        status=0
        eval "$7" >"$work.out" 2>"$work.err" </dev/null || status=$?
        list >"$work.after"
        exit "$status"' \
        sh "$root" "$TREE" "$WORK/build" "$2" "$WORK/$1" "$3" "$4" 2>"$WORK/$1.namespace" || status=$?
}

# A root on a filesystem without room for what the layout writes, with
# nothing or 64 KiB free, laid out before (as a run leaves it, the
# services' folders too) or never: refused before anything is written,
# in one line that says how much is free and what the layout needs. Each
# case's root is made by PREPARE on a filesystem of its own, which is then
# filled to FREE KiB free.
while IFS='|' read -r name free prepare; do
    # shellcheck disable=SC2016
    on_full_fs "$name" "$free" "$prepare" \
        'NIVRA_ROOT=$root RUN_PREBUILT=1 BUILD_DIR=$build sh "$tree/scripts/run" priven check image.bin'
    if [ "$status" -eq 77 ]; then
        skip_case "no tmpfs in a mount namespace of its own: $name was left out"
        continue
    fi
    [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1: $(cat "$WORK/$name.namespace")"
    line="run: the filesystem of $root is full: $free KiB free, the layout needs [0-9]* KiB: nothing was written."
    line="$line Free some room on it, or set NIVRA_ROOT to a directory on another filesystem."
    [ "$(wc -l <"$WORK/$name.err")" -eq 1 ] && grep -qx "$line" "$WORK/$name.err" ||
        fail "$name: not refused in one line that says the filesystem is full: $(head -c 2000 "$WORK/$name.err")"
    [ ! -s "$WORK/$name.out" ] || fail "$name: started the flash tool"
    cmp -s "$WORK/$name.before" "$WORK/$name.after" || fail "$name: the root was changed"
done <<EOF
empty-root-nothing-free|0|mkdir "\$root"
no-root-64-kib-free|64|:
laid-out-nothing-free|0|"\$build/sim/setup-root" --run-layout "\$root" "\$tree" 1 && "\$build/sim/setup-root" --run-services "\$root" "\$tree" "\$build"
EOF

# A filesystem that fills while the root is laid out (another writer took
# the room after the check; here the layout runs unchecked), in the fake
# sysfs or among the stand-ins: the layout ends in one line, and each file
# it leaves is whole, as a layout on a roomy filesystem has it at the same
# path.
while IFS='|' read -r name free; do
    root="$WORK/$name.fs/root"
    "$WORK/build/sim/setup-root" --run-layout "$root" "$TREE"
    find "$root" -type f -printf '%P %s\n' | sort >"$WORK/$name.whole"
    # shellcheck disable=SC2016
    on_full_fs "$name" "$free" : '"$build/sim/setup-root" --run-layout "$root" "$tree"'
    if [ "$status" -eq 77 ]; then
        skip_case "no tmpfs in a mount namespace of its own: $name was left out"
        continue
    fi
    [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1: $(cat "$WORK/$name.namespace")"
    line="\(setup-root\|run\): the filesystem of $root is full (No space left on device): the layout ended there,"
    line="$line each file whole or not there. Free some room on it and run again, or set NIVRA_ROOT to a directory"
    [ "$(wc -l <"$WORK/$name.err")" -eq 1 ] && grep -qx "$line on another filesystem\." "$WORK/$name.err" ||
        fail "$name: not ended in one line that says the filesystem is full: $(head -c 2000 "$WORK/$name.err")"
    awk '$2 == "f" { print $1, $4 }' "$WORK/$name.after" | sort >"$WORK/$name.left"
    cut_short=$(comm -23 "$WORK/$name.left" "$WORK/$name.whole")
    [ -z "$cut_short" ] || fail "$name: files were left cut short: $cut_short"
done <<EOF
full-in-the-fake-sysfs|0
full-among-the-stand-ins|160
EOF

# A filesystem with just the room that the check says the layout needs:
# the whole layout, the services' folders too, fits on it.
# shellcheck disable=SC2016
on_full_fs as-needed 0 : '"$build/sim/setup-root" --run-check "$root" "$tree"'
need=$(sed -n 's/^run: .* the layout needs \([0-9]*\) KiB: .*/\1/p' "$WORK/as-needed.err")
# shellcheck disable=SC2016
[ "$status" -eq 77 ] || on_full_fs as-needed "${need:-0}" : '"$build/sim/setup-root" --run-check "$root" "$tree" &&
    "$build/sim/setup-root" --run-layout "$root" "$tree" 1 &&
    "$build/sim/setup-root" --run-services "$root" "$tree" "$build"'
if [ "$status" -eq 77 ]; then
    skip_case "no tmpfs in a mount namespace of its own: as-needed was left out"
else
    [ "$status" -eq 0 ] && [ ! -s "$WORK/as-needed.err" ] ||
        fail "as-needed: exit status $status with ${need:-0} KiB free: $(head -c 2000 "$WORK/as-needed.err")"
    for service in $(awk '!/^#/ && NF && $3 ~ /\// { print $1 }' "$TREE/sim/runit/services"); do
        grep -q "^etc/service/$service/run f " "$WORK/as-needed.after" || fail "as-needed: $service was not laid out"
    done
fi

# Links below the root that lead out of it, where the script writes, makes
# or removes: each is named, and neither the root nor the folder it leads
# to is changed. Each case is a copy of a root, changed by CHANGE (run in
# it, with $OUT the other folder), with the link at PATH leading to
# $OUT/TARGET.
OUT="$WORK/out"
while IFS='|' read -r name from path target change; do
    root="$WORK/$name"
    cp -a "$from" "$root"
    rm -rf "$OUT"
    mkdir -p "$OUT"
    : >"$OUT/ttyS2"
    (cd "$root" && eval "$change")
    before=$(snapshot "$root")
    outside_before=$(snapshot "$OUT")
    run "$name" "$root"
    [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1"
    expected="run: $root/$path leads to $OUT$target, outside the root: left as it is"
    grep -qxF "$expected" "$WORK/$name.err" || fail "$name: $path was not named: $(cat "$WORK/$name.err")"
    [ ! -s "$WORK/$name.out" ] || fail "$name: started the flash tool"
    [ "$(snapshot "$root")" = "$before" ] || fail "$name: the root was changed"
    [ "$(snapshot "$OUT")" = "$outside_before" ] || fail "$name: the folder outside was changed"
done <<EOF
sbin-out|$FRESH|sbin||rmdir sbin && ln -s "\$OUT" sbin
etc-out|$ROOT|etc||rm -r etc && ln -s "\$OUT" etc
dev-out|$ROOT|dev||rm -r dev && ln -s "\$OUT" dev
usr-share-out|$ROOT|usr/share||rm -r usr/share && ln -s "\$OUT" usr/share
log-out|$ROOT|var/lib/nivra/log||rm -r var/lib/nivra/log && ln -s "\$OUT" var/lib/nivra/log
var-through-inner-link|$ROOT|var/lib|/lib|mv var data && ln -s data var && rm -r data/lib && ln -s "\$OUT/lib" data/lib
version-record-out|$ROOT|var/lib/nivra/versions/platform.info|/platform.info|ln -sfn "\$OUT/platform.info" var/lib/nivra/versions/platform.info
socket-folder-out|$ROOT|var/run|/run|ln -s "\$OUT/run" var/run
sim-folder-out|$ROOT|var/lib/nivra-sim||rm -r var/lib/nivra-sim && ln -s "\$OUT" var/lib/nivra-sim
flash-out|$ROOT|var/lib/nivra-sim/spi-flash.bin|/spi-flash.bin|ln -sfn "\$OUT/spi-flash.bin" var/lib/nivra-sim/spi-flash.bin
clock-record-out|$ROOT|var/lib/nivra-sim/clock-set|/clock-set|ln -sfn "\$OUT/clock-set" var/lib/nivra-sim/clock-set
mount-record-out|$ROOT|var/lib/nivra-sim/mount.calls|/mount.calls|ln -sfn "\$OUT/mount.calls" var/lib/nivra-sim/mount.calls
service-folder-out|$ROOT|etc/service||ln -s "\$OUT" etc/service
one-service-out|$ROOT|etc/service/meltra|/meltra|mkdir -p etc/service && ln -s "\$OUT/meltra" etc/service/meltra
one-console-log-out|$ROOT|var/lib/nivra/log/meltra|/meltra|rm -rf var/lib/nivra/log/meltra && ln -s "\$OUT/meltra" var/lib/nivra/log/meltra
console-log-config-out|$ROOT|var/lib/nivra/log/meltra/config|/config|mkdir -p var/lib/nivra/log/meltra && ln -s "\$OUT/config" var/lib/nivra/log/meltra/config
console-log-current-out|$ROOT|var/lib/nivra/log/meltra/current|/current|mkdir -p var/lib/nivra/log/meltra && ln -s "\$OUT/current" var/lib/nivra/log/meltra/current
console-log-lock-out|$ROOT|var/lib/nivra/log/meltra/lock|/lock|mkdir -p var/lib/nivra/log/meltra && ln -s "\$OUT/lock" var/lib/nivra/log/meltra/lock
console-log-state-out|$ROOT|var/lib/nivra/log/meltra/state|/state|mkdir -p var/lib/nivra/log/meltra && ln -s "\$OUT/state" var/lib/nivra/log/meltra/state
console-log-newstate-out|$ROOT|var/lib/nivra/log/meltra/newstate|/newstate|mkdir -p var/lib/nivra/log/meltra && ln -s "\$OUT/newstate" var/lib/nivra/log/meltra/newstate
EOF

# Links that stay inside the root, and the device links of the stand-ins
# that a killed run leaves behind, leading to pseudo-terminals that are
# gone: laid out as before.
root="$WORK/inner-links"
cp -a "$ROOT" "$root"
mv "$root/sbin" "$root/sbin.real"
ln -s sbin.real "$root/sbin"
ln -s /dev/pts/999999 "$root/dev/ttyS2"
ln -s /dev/pts/999998 "$root/dev/ttyGS0"
run inner-links "$root"
[ "$status" -eq 0 ] || fail "inner-links: exit status $status: $(cat "$WORK/inner-links.err")"
[ "$(cat "$WORK/inner-links.out")" = flashed ] || fail "inner-links: the flash tool did not run"
[ -L "$root/sbin" ] && cmp -s "$TREE/sim/bin/sv" "$root/sbin.real/sv" || fail "inner-links: sbin.real was not laid out"
# A copy of a root names the root it was copied from until it is laid out.
[ "$(cat "$root/sbin.real/nivra-root")" = "$root" ] || fail "inner-links: the copy's stand-ins name another root"

# A root laid out before the script kept its record of written files: its
# stand-ins are its own, but nothing tells them from a file of another's
# once one changed by a pull. The refusal says how to go on, and doing so
# starts.
root="$WORK/unrecorded"
cp -a "$ROOT" "$root"
rm "$root/var/lib/nivra-sim/laid-out.sha256"
printf '# changed by another pull\n' >>"$TREE/sim/bin/sv"
run unrecorded "$root"
[ "$status" -eq 1 ] || fail "unrecorded: exit status $status, not 1"
advice=$(sed -n 's/^run: .* If those files are such, remove them (\(rm -- .*\)) and run again\.$/\1/p' "$WORK/unrecorded.err")
if [ -z "$advice" ]; then
    fail "unrecorded: the refusal does not say how to go on: $(cat "$WORK/unrecorded.err")"
else
    eval "$advice"
    run unrecorded-again "$root"
    [ "$status" -eq 0 ] || fail "unrecorded: exit status $status after \"$advice\": $(cat "$WORK/unrecorded-again.err")"
    cmp -s "$TREE/sim/bin/sv" "$root/sbin/sv" || fail "unrecorded: the stand-in was not replaced"
fi

[ "$failures" -eq 0 ] || exit 1
echo "scripts/run laid its files out over its own only, and only inside its root"
