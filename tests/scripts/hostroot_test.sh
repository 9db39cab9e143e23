#!/bin/sh
# Every script that lays out or touches an instrument root refuses a root
# that resolves to "/" or to one of the host's system folders before
# anything else: traced, it runs nothing but the look-up of its own
# directory and of the root, and changes no file.
#
# A script whose refusal were missing would take this computer for the
# instrument, so each one runs in a sandbox that cannot change it: as
# nobody, without capabilities or a way to gain them, and, where user
# namespaces are allowed, with every mount read-only. The sandbox is proven
# on a file only root could write before any script runs in it.
#
#   hostroot_test.sh SOURCE_DIR BUILD_DIR
set -eu
SOURCE_DIR=$(cd "$1" && pwd -P)
BUILD_DIR=$(cd "$2" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"

command -v strace >/dev/null 2>&1 || skip "strace is missing: nothing can be traced"
# Stopping only at the traced calls keeps a loaded machine's runs short.
STRACE="strace -f -qq -s 4096 -e trace=%file"
if $STRACE --seccomp-bpf -o /dev/null true 2>/dev/null; then
    STRACE="$STRACE --seccomp-bpf"
fi

WORK=$(mktemp -d /tmp/nv-hostroot.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
chmod 0755 "$WORK"

SANDBOX=""
if [ "$(id -u)" -eq 0 ]; then
    SANDBOX="setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all --no-new-privs"
    $SANDBOX true || { echo "cannot drop to nobody: refusing to run the scripts as root"; exit 1; }
fi
# Mounts that could not be made read-only stay as they are: nobody without
# capabilities still cannot write what belongs to root.
READ_ONLY='awk "{ print \$2 }" /proc/self/mounts | while read -r m; do
    mount -o remount,bind,ro "$m" 2>/dev/null || true
done'
if $SANDBOX unshare --user --map-root-user --mount true 2>/dev/null; then
    SANDBOX="$SANDBOX unshare --user --map-root-user --mount"
else
    READ_ONLY=true
fi
# Run as `$SANDBOX sh -c "$IN_SANDBOX" DIR COMMAND...`: COMMAND runs in DIR
# once the sandbox is set up, so that the sandbox's own steps come before
# COMMAND's in a trace.
IN_SANDBOX="$READ_ONLY; cd \"\$0\" && exec \"\$@\""

if [ "$(id -u)" -eq 0 ]; then
    touch "$WORK/canary"
    chmod 0644 "$WORK/canary"
    $SANDBOX sh -c "$IN_SANDBOX" / sh -c "echo changed >'$WORK/canary'" 2>/dev/null || true
    if [ -s "$WORK/canary" ]; then
        echo "the sandbox could write a file of root's: no script is run in it"
        exit 1
    fi
fi

ln -s / "$WORK/link-to-slash"
MESSAGE_END='a build not made for the instrument would take this computer for the instrument. Set NIVRA_ROOT to a directory of its own.'

# check NAME ROOT CWD SCRIPT ARGS...: runs SCRIPT from CWD with NIVRA_ROOT
# set to ROOT and checks its refusal (that the root $RESOLVES) and its
# trace.
check() {
    name=$1 root=$2 cwd=$3 script=$4
    shift 4
    trace="$WORK/$name.trace"
    status=0
    NIVRA_ROOT=$root $STRACE -o "$trace" \
        $SANDBOX sh -c "$IN_SANDBOX" "$cwd" "$SOURCE_DIR/$script" "$@" \
        >"$WORK/$name.out" 2>"$WORK/$name.err" || status=$?
    [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1"
    expected="NIVRA_ROOT \"$root\" $RESOLVES: $MESSAGE_END"
    [ "$(cat "$WORK/$name.err")" = "$expected" ] || fail "$name: stderr is \"$(cat "$WORK/$name.err")\""
    [ ! -s "$WORK/$name.out" ] || fail "$name: printed \"$(cat "$WORK/$name.out")\""

    # The script's own steps: everything after it was started.
    start=$(grep -n "execve(\"$SOURCE_DIR/$script\"" "$trace" | grep ' = 0$' | head -n 1 | cut -d: -f1)
    if [ -z "$start" ]; then
        fail "$name: the script was never started"
        return
    fi
    tail -n "+$((start + 1))" "$trace" >"$trace.own"
    ran=$(sed -n 's/^[0-9]* *execve("\([^"]*\)".*/\1/p' "$trace.own" | sed 's,.*/,,' | sort -u | tr '\n' ' ')
    for program in $ran; do
        case $program in
        dirname | realpath) ;;
        *) fail "$name: ran $program before refusing" ;;
        esac
    done
    grep -E '^[0-9]+ +(mkdir|mkdirat|rmdir|unlink|unlinkat|rename|renameat2?|link|linkat|symlink|symlinkat|chmod|fchmodat|chown|lchown|fchownat|truncate|mknod|mknodat|utimensat|utimes|creat)\(' "$trace.own" \
        >"$trace.changes" || true
    grep -E '^[0-9]+ +open(at)?\(.*O_(WRONLY|RDWR|CREAT|TRUNC)' "$trace.own" | grep -v '"/dev/null"' \
        >>"$trace.changes" || true
    if [ -s "$trace.changes" ]; then
        fail "$name: changed files before refusing:"
        cat "$trace.changes"
    fi
}

RESOLVES='resolves to "/"'
check run-slash / / scripts/run
check run-double-slash // / scripts/run
check run-dotdot /tmp/.. / scripts/run
check run-link "$WORK/link-to-slash" / scripts/run
check run-relative . / scripts/run
check run-priven / / scripts/run priven write image.bin
check test-slash / / scripts/test
check bench-link "$WORK/link-to-slash" / scripts/bench
check usbstick-pull /tmp/.. / sim/usbstick pull
check usbstick-plug // / sim/usbstick plug /tmp
RESOLVES='resolves to "/usr", a system folder of this computer'
check run-usr /usr / scripts/run
check run-usr-relative ../usr /tmp scripts/run
check test-usr /usr/ / scripts/test
RESOLVES='resolves to "/etc", a system folder of this computer'
check run-etc /etc / scripts/run
check run-priven-etc /etc / scripts/run priven write image.bin
check usbstick-etc /etc/. / sim/usbstick plug /tmp

# Roots of their own, and none given, pass the refusal, also below a
# system folder.
for root in "" /tmp/nivra /tmp/nivra/../nivra-other "$WORK" "$WORK/not/yet/made" /root/nivra /home/user /work \
    /var/tmp/x; do
    out=$(NIVRA_ROOT=$root sh -c ". \"$SOURCE_DIR/scripts/hostroot\"; echo passed" 2>&1) || true
    [ "$out" = passed ] || fail "root \"$root\" was refused: $out"
done

# A bind mount of "/" is "/" by device and inode under another name and is
# refused, and so is one of /etc; one of another directory passes. Only the
# refusal is run on them, in the sandbox's own mount namespace, every mount
# read-only once they are made. Without one the rest still runs, and the
# test is skipped at its end, saying what it did not try.
NOT_TRIED=""
if [ "$READ_ONLY" = true ]; then
    NOT_TRIED="no mount namespace of its own here: the bind mounts of \"/\" and /etc were not tried"
else
    mkdir "$WORK/host-bind" "$WORK/other" "$WORK/other-bind" "$WORK/etc-bind"
    out=$($SANDBOX sh -c 'mount --rbind / "$1" && mount --bind "$2" "$3" && mount --bind /etc "$5" && '"$READ_ONLY"' && for root in "$1" "$3" "$5"; do
        NIVRA_ROOT=$root sh -c ". \"\$0/scripts/hostroot\" && echo \"NIVRA_ROOT \\\"\$NIVRA_ROOT\\\" passed\"" "$4" 2>&1 || true
    done' sh "$WORK/host-bind" "$WORK/other" "$WORK/other-bind" "$SOURCE_DIR" "$WORK/etc-bind")
    expected="NIVRA_ROOT \"$WORK/host-bind\" resolves to \"$WORK/host-bind\", which is \"/\" itself (device:inode $(stat -c %d:%i /), a mount of \"/\"): $MESSAGE_END
NIVRA_ROOT \"$WORK/other-bind\" passed
NIVRA_ROOT \"$WORK/etc-bind\" resolves to \"$WORK/etc-bind\", which is \"/etc\" itself (device:inode $(stat -c %d:%i /etc), a mount of \"/etc\"): $MESSAGE_END"
    [ "$out" = "$expected" ] || fail "bind mounts: \"$out\", not \"$expected\""
fi

# A root that passes is the one the script goes on with, wherever it
# changes to: a relative root is taken from where the script was called.
# scripts/run is run from a copy of the tree below $WORK, as "scripts/run
# priven" with a stand-in for the flash tool that prints the root it was
# given, and the build's setup-root: it lays the root out and ends. Each run is sandboxed as above but
# for one directory it may write, bound over itself before the rest is made
# read-only.
TREE="$WORK/tree"
mkdir -p "$TREE/sim" "$WORK/build/src/arm/priven" "$WORK/build/sim"
cp "$BUILD_DIR/sim/setup-root" "$WORK/build/sim/"
cp -R "$SOURCE_DIR/scripts" "$TREE/scripts"
cp -R "$SOURCE_DIR/sim/bin" "$SOURCE_DIR/sim/etc" "$TREE/sim/"
mkdir -p "$TREE/sim/runit"
cp "$SOURCE_DIR/sim/runit/services" "$TREE/sim/runit/"
printf '#!/bin/sh\nprintf "%%s\\n" "$NIVRA_ROOT"\n' >"$WORK/build/src/arm/priven/priven"
chmod -R a+rX "$TREE" "$WORK/build"
chmod 0755 "$WORK/build/src/arm/priven/priven"
if [ "$(id -u)" -eq 0 ]; then
    OWNER=65534:65534
else
    OWNER=$(id -u):$(id -g)
fi
READ_ONLY_BUT_ONE=true
if [ "$READ_ONLY" != true ]; then
    READ_ONLY_BUT_ONE='mount --bind "$0" "$0" && awk "{ print \$2 }" /proc/self/mounts | while read -r m; do
    [ "$m" = "$0" ] || mount -o remount,bind,ro "$m" 2>/dev/null || true
done'
fi

# run_from NAME WRITABLE CWD ROOT: scripts/run of the copy from CWD with
# NIVRA_ROOT set to ROOT, only WRITABLE writable; the root it lays out is
# checked by the caller.
run_from() {
    name=$1 writable=$2 cwd=$3 root=$4
    mkdir -p "$writable" "$cwd"
    chown -R "$OWNER" "$writable"
    status=0
    NIVRA_ROOT=$root RUN_PREBUILT=1 BUILD_DIR="$WORK/build" \
        $SANDBOX sh -c "$READ_ONLY_BUT_ONE && cd \"\$1\" && shift && exec \"\$@\"" "$writable" "$cwd" \
        "$TREE/scripts/run" priven check image.bin >"$WORK/$name.out" 2>"$WORK/$name.err" || status=$?
    [ "$status" -eq 0 ] || fail "$name: exit status $status: $(cat "$WORK/$name.err")"
}

# laid_out NAME ROOT: the run printed ROOT as its root and laid it out.
laid_out() {
    [ "$(cat "$WORK/$1.out")" = "$2" ] || fail "$1: the flash tool was given the root \"$(cat "$WORK/$1.out")\", not \"$2\""
    [ -d "$2/var/lib/nivra/log" ] && [ -x "$2/sbin/shutdown" ] || fail "$1: nothing was laid out in $2"
}

# "../root" from $WORK/caller/here is $WORK/caller/root; from the tree it
# would be $WORK/root. Both are harmless, so this case runs first: only a
# script that takes the root from where it was called runs the next one.
run_from relative "$WORK/caller" "$WORK/caller/here" ../root
laid_out relative "$WORK/caller/root"
[ ! -e "$WORK/root" ] || fail "relative: a root was laid out from the tree, in $WORK/root"

# As many "../" as the tree is deep: "/" from the tree, $WORK/deep from a
# folder as deep again below $WORK/deep.
depth=$(printf '%s' "$TREE" | tr -cd / | wc -c)
up="" deep="$WORK/deep"
for _ in $(seq "$depth"); do
    up="../$up"
    deep="$deep/d"
done
if [ "$failures" -eq 0 ]; then
    run_from slash-from-tree "$WORK/deep" "$deep" "$up"
    laid_out slash-from-tree "$WORK/deep"
else
    fail "a root that resolves to \"/\" from the tree was not tried: the script did not keep the root it checked"
fi

[ "$failures" -eq 0 ] || exit 1
[ -z "$NOT_TRIED" ] || skip "$NOT_TRIED"
echo "every script refused the host's root before touching anything and went on with the root it checked"
