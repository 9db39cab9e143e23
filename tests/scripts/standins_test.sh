#!/bin/sh
# The stand-ins of the system tools (sim/bin) in a root that scripts/run
# laid out: the power tools' requests to the run through its FIFO (one
# line each, never waiting for a reader, none without a FIFO), no write
# through a link that leads out of the root, and, without NIVRA_ROOT, the
# root they lie in, also by the paths of the run's /sbin, or else nothing
# at all: this computer's /var/log is never written.
#
# The cases without NIVRA_ROOT run in a mount namespace of their own where
# /var/log is an empty memory file system and /sbin shows the root's sbin
# over this computer's, as in a run; without one they are left out and the
# test is skipped at its end.
#
#   standins_test.sh SOURCE_DIR BUILD_DIR
set -eu
# Nothing of the caller's root: each call names the root it is given.
unset NIVRA_ROOT
SOURCE_DIR=$(cd "$1" && pwd -P)
BUILD_DIR=$(cd "$2" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"

WORK=$(mktemp -d /tmp/nv-standins.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# The tools, and with them the file of the lines they share, which they
# source from beside themselves.
FILES=$(cd "$SOURCE_DIR/sim/bin" && echo *)
TOOLS=$(cd "$SOURCE_DIR/sim/bin" && for file in *; do [ ! -x "$file" ] || echo "$file"; done)

# lay_out ROOT: the root as scripts/run lays it out ("scripts/run priven"
# with a stand-in for the flash tool and the build's setup-root lays it out
# and ends).
mkdir -p "$WORK/build/src/arm/priven" "$WORK/build/sim"
cp "$BUILD_DIR/sim/setup-root" "$WORK/build/sim/"
printf '#!/bin/sh\n' >"$WORK/build/src/arm/priven/priven"
chmod 0755 "$WORK/build/src/arm/priven/priven"
lay_out() {
    NIVRA_ROOT=$1 RUN_PREBUILT=1 BUILD_DIR="$WORK/build" \
        sh "$SOURCE_DIR/scripts/run" priven check image.bin >"$WORK/layout.out" 2>&1 </dev/null ||
        { echo "scripts/run did not lay out $1: $(cat "$WORK/layout.out")"; exit 1; }
}
ROOT=$WORK/root
lay_out "$ROOT"
# The run's FIFO, held open by the test as the run's reader would be.
FIFO=$ROOT/var/lib/nivra-sim/power
mkfifo "$FIFO"
exec 4<>"$FIFO"
# sent: $sent is the line that came through the FIFO since the last call,
# empty for none; $lines, how many lines that took (a request comes after
# an empty line, which ends whatever a writer cut short before it).
sent() {
    echo "-- end" >&4
    sent=""
    lines=0
    while read -r line <&4 && [ "$line" != "-- end" ]; do
        lines=$((lines + 1))
        [ -z "$line" ] || sent=$line
    done
}

# A package script's call of each power tool: the call is recorded as
# before and asks the run for a reboot or a power-off, naming the call and
# the script; shutdown -c asks for nothing. NIVRA_ROOT is not passed on.
# Each says on its line what it was asked for.
cat >"$WORK/prepare.sh" <<EOF
echo \$\$ >"$WORK/caller"
"\$@"
exit \$?
EOF
while IFS='|' read -r tool args action said; do
    # shellcheck disable=SC2086
    env -u NIVRA_ROOT sh "$WORK/prepare.sh" "$ROOT/sbin/$tool" $args </dev/null >"$WORK/out" 2>"$WORK/err" ||
        fail "$tool $args: exit status $?: $(cat "$WORK/err")"
    [ "$(cat "$WORK/out")" = "$said" ] || fail "$tool $args said \"$(cat "$WORK/out")\", not \"$said\""
    sent
    call=$ROOT/sbin/$tool${args:+ $args}
    expected=""
    [ -z "$action" ] || expected="$action $call (from pid $(cat "$WORK/caller"): sh $WORK/prepare.sh $call)"
    [ "$sent" = "$expected" ] || fail "$tool $args sent \"$sent\", not \"$expected\""
    [ -z "$action" ] || [ "$lines" -eq 2 ] || fail "$tool $args sent $lines lines, not its request after an empty one"
    [ "$(tail -n 1 "$ROOT/var/log/$tool.calls")" = "$args" ] || fail "$tool $args was not recorded"
done <<EOF
shutdown|-r now|reboot|shutdown (stand-in): -r now
shutdown|-h now|poweroff|shutdown (stand-in): -h now
shutdown|-P now|poweroff|shutdown (stand-in): -P now
shutdown|-h -r now|reboot|shutdown (stand-in): -h -r now
shutdown|-r -H now|reboot|shutdown (stand-in): -r -H now
shutdown|-c||shutdown (stand-in): -c
reboot||reboot|reboot (stand-in): reboot asked for
reboot|-f|reboot|reboot (stand-in): reboot asked for (-f)
poweroff||poweroff|poweroff (stand-in): power-off asked for
halt||poweroff|halt (stand-in): power-off asked for
halt|-p|poweroff|halt (stand-in): power-off asked for (-p)
EOF

# A call of any length asks in one line that a FIFO keeps whole: its
# arguments in their first 1,000 characters, a cut one with a mark.
long=$(printf '%02000d' 0)
NIVRA_ROOT=$ROOT "$ROOT/sbin/reboot" "$long" >/dev/null 2>&1 || fail "reboot with a long argument failed"
sent
case $sent in
"reboot $ROOT/sbin/reboot 0"*"... (from pid "*) [ "${#sent}" -lt 4096 ] || fail "a long call was sent in ${#sent} bytes" ;;
*) fail "a long call was sent as \"$(printf '%s' "$sent" | cut -c 1-200)\"" ;;
esac

# A caller whose command line holds a newline and a terminal's escape is
# named in one line of printable text.
env -u NIVRA_ROOT sh -c '"$1"/sbin/reboot' "$(printf 'two\nlines\033[2J')" "$ROOT" </dev/null >/dev/null 2>&1 ||
    fail "reboot from a caller with a newline failed"
sent
case $sent in
"reboot $ROOT/sbin/reboot (from pid "*": sh -c \"\$1\"/sbin/reboot two lines?[2J $ROOT)") ;;
*) fail "a caller with a newline was sent as \"$sent\"" ;;
esac

# A caller's command line is named in its first 120 characters, a cut one
# with a mark; one of 120 has none.
for length in 120 121; do
    # The caller: sh -c "$1"/sbin/reboot WORD ROOT, of LENGTH characters.
    word=$(printf "%0$((length - 24 - ${#ROOT}))d" 0)
    env -u NIVRA_ROOT sh -c '"$1"/sbin/reboot' "$word" "$ROOT" </dev/null >/dev/null 2>&1 ||
        fail "reboot from a caller of $length characters failed"
    sent
    caller=${sent#*: }
    caller=${caller%)}
    case $length:$caller in
    120:*...) fail "a caller of 120 characters was marked as cut: $sent" ;;
    121:*...) [ "${#caller}" -eq 123 ] || fail "a cut caller is not 120 characters and a mark: $sent" ;;
    121:*) fail "a caller of 121 characters was cut without a mark: $sent" ;;
    esac
done

# A shutdown that fails asks for nothing.
mkdir -p "$ROOT/var/lib/sim-bin"
echo 1 >"$ROOT/var/lib/sim-bin/shutdown.exit"
status=0
NIVRA_ROOT=$ROOT "$ROOT/sbin/shutdown" -r now >/dev/null 2>&1 || status=$?
sent
[ "$status" -eq 1 ] && [ -z "$sent" ] || fail "a shutdown that failed (exit status $status) sent \"$sent\""
rm "$ROOT/var/lib/sim-bin/shutdown.exit"

# No reader: the call ends all the same. A link in the FIFO's place, a
# file and none: nothing is sent, nothing made, and the call is recorded.
exec 4>&-
status=0
said=$(NIVRA_ROOT=$ROOT timeout 120 "$ROOT/sbin/reboot" -f 2>&1 >/dev/null) || status=$?
[ "$status" -eq 0 ] || fail "reboot with no reader on the FIFO: exit status $status"
case $said in *"no run reads $FIFO"*) ;; *) fail "reboot with no reader on the FIFO said nothing of it: $said" ;; esac
mv "$FIFO" "$FIFO.real"
exec 4<>"$FIFO.real"
ln -s power.real "$FIFO"
said=$(NIVRA_ROOT=$ROOT "$ROOT/sbin/poweroff" -d 2>&1 >/dev/null) || fail "poweroff with a link for the FIFO failed"
sent
[ -z "$sent" ] || fail "poweroff sent \"$sent\" through a link"
case $said in *"$FIFO is not the run's FIFO"*) ;; *) fail "poweroff through a link said nothing of it: $said" ;; esac
rm "$FIFO"
: >"$FIFO"
said=$(NIVRA_ROOT=$ROOT "$ROOT/sbin/halt" -p 2>&1 >/dev/null) || fail "halt with a file for the FIFO failed"
[ ! -s "$FIFO" ] || fail "halt wrote into a file in the FIFO's place"
case $said in *"$FIFO is not the run's FIFO"*) ;; *) fail "halt into a file said nothing of it: $said" ;; esac
rm "$FIFO"
NIVRA_ROOT=$ROOT "$ROOT/sbin/shutdown" -r +5 >/dev/null 2>&1 || fail "shutdown without a FIFO failed"
[ ! -e "$FIFO" ] || fail "shutdown made something in the FIFO's place"
for call in reboot:-f poweroff:-d halt:-p "shutdown:-r +5"; do
    [ "$(tail -n 1 "$ROOT/var/log/${call%%:*}.calls")" = "${call#*:}" ] || fail "${call%%:*} ${call#*:} was not recorded"
done
exec 4>&-

# Links below the root that lead out of it, where a stand-in writes: each
# tool refuses with a line, and nothing outside is written. Each case is a
# copy of the root changed by CHANGE (run in it, with $OUT the folder
# outside and $TOOL the tool), run as TOOL ARGS, and the link at PATH is
# named.
OUT=$WORK/out
# Every name below the folder outside with its kind, size and time of
# change.
snapshot() {
    find "$OUT" -printf '%p %y %s %C@\n' | sort
}
while IFS='|' read -r case tools args path change; do
    [ "$tools" != all ] || tools=$TOOLS
    for TOOL in $tools; do
        root=$WORK/$case-$TOOL
        rm -rf "$root" "$OUT"
        cp -a "$ROOT" "$root"
        mkdir -p "$OUT"
        : >"$OUT/$TOOL.calls"
        (cd "$root" && eval "$change")
        before=$(snapshot)
        [ ! -p "$OUT/power" ] || exec 4<>"$OUT/power"
        status=0
        # shellcheck disable=SC2086
        NIVRA_ROOT=$root "$root/sbin/$TOOL" $args >/dev/null 2>"$WORK/err" || status=$?
        [ "$status" -ne 0 ] || fail "$case: $TOOL $args ended with exit status 0"
        expected="$TOOL (stand-in): $root/$(eval "echo $path") leads out of the root: nothing written there"
        grep -qxF "$expected" "$WORK/err" || fail "$case: $TOOL did not name the link: $(cat "$WORK/err")"
        [ "$(snapshot)" = "$before" ] || fail "$case: $TOOL wrote outside the root"
        if [ -p "$OUT/power" ]; then
            sent
            [ -z "$sent" ] || fail "$case: $TOOL sent \"$sent\" outside the root"
            exec 4>&-
        fi
    done
done <<EOF
calls-out|all|-r now|var/log/\$TOOL.calls|ln -sfn "\$OUT/\$TOOL.calls" var/log/\$TOOL.calls
log-folder-out|all|-r now|var/log/\$TOOL.calls|rm -r var/log && ln -s "\$OUT" var/log
var-out|all|-r now|var/log/\$TOOL.calls|mv var "\$OUT/var" && ln -s "\$OUT/var" var
service-out|sv|down meltra|etc/service/meltra|mkdir -p etc/service "\$OUT/meltra" && ln -s "\$OUT/meltra" etc/service/meltra
services-out|sv|down meltra|etc/service|mkdir -p "\$OUT/meltra" && ln -s "\$OUT" etc/service
fifo-folder-out|reboot shutdown|-r now|var/lib/nivra-sim/power|mkfifo "\$OUT/power" && rm -r var/lib/nivra-sim && ln -s "\$OUT" var/lib/nivra-sim
EOF

# This computer's / is no root: nothing is recorded below it.
for top in / /tmp/..; do
    status=0
    NIVRA_ROOT=$top "$ROOT/sbin/reboot" -f >/dev/null 2>"$WORK/err" || status=$?
    [ "$status" -eq 1 ] || fail "reboot with NIVRA_ROOT=$top: exit status $status"
    grep -qxF "reboot (stand-in): the root $top is this computer's /: nothing done" "$WORK/err" ||
        fail "reboot with NIVRA_ROOT=$top said: $(cat "$WORK/err")"
    [ ! -e /var/log/reboot.calls ] || fail "reboot with NIVRA_ROOT=$top wrote /var/log/reboot.calls"
done

# The root's sv takes its own root's services and their log services by
# name or path, and no other root's, nor anything else below a service,
# whatever way the path takes; runit's sv is not called.
OTHER=$WORK/other
cp -a "$ROOT" "$OTHER"
mkdir -p "$ROOT/etc/service/webrin/log" "$OTHER/etc/service/webrin/log" "$WORK/elsewhere/log"
# A service whose log service is a link out of the root.
mkdir -p "$OTHER/etc/service/linked"
ln -s "$WORK/elsewhere/log" "$OTHER/etc/service/linked/log"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$WORK/runit-sv.calls" >"$WORK/runit-sv"
chmod 0755 "$WORK/runit-sv"
for path in "$ROOT/etc/service/webrin" "$OTHER/etc/service/../../../root/etc/service/webrin" \
    "$OTHER/etc/service" "$ROOT/etc/service/webrin/log" "$OTHER/etc/service/webrin/run" \
    "$OTHER/etc/service/webrin/log/main" "$OTHER/etc/service/linked/log" "$WORK/elsewhere/log"; do
    rm -f "$WORK/runit-sv.calls"
    status=0
    NIVRA_ROOT=$OTHER RUNIT_SV=$WORK/runit-sv "$OTHER/sbin/sv" -w 5 down "$path" >/dev/null 2>"$WORK/err" ||
        status=$?
    [ "$status" -eq 1 ] || fail "sv of $OTHER with $path: exit status $status"
    grep -qxF "sv (stand-in): $path is no service of $OTHER: nothing done" "$WORK/err" ||
        fail "sv of $OTHER with $path said: $(cat "$WORK/err")"
    [ ! -e "$WORK/runit-sv.calls" ] || fail "sv of $OTHER passed $path on to runit's sv"
done
# A name is taken as runit's sv takes it: from the root's services unless
# it starts with "/" or "." or ends with "/", then from the working folder.
# WORK/craft/root leads to the other root, so that a name that climbs out
# of the folder it is taken from ends in one root from the crafted folder
# and in the other from the services.
mkdir -p "$WORK/craft/a/b/c/webrin"
ln -s "$OTHER" "$WORK/craft/root"
while IFS='|' read -r folder service answer; do
    rm -f "$WORK/runit-sv.calls"
    status=0
    (cd "$folder" && NIVRA_ROOT=$OTHER RUNIT_SV=$WORK/runit-sv "$OTHER/sbin/sv" -w 5 down "$service") \
        >/dev/null 2>"$WORK/err" || status=$?
    if [ "$answer" = refused ]; then
        [ "$status" -eq 1 ] && grep -qxF "sv (stand-in): $service is no service of $OTHER: nothing done" "$WORK/err" ||
            fail "sv of $OTHER from $folder took $service: exit status $status, $(cat "$WORK/err")"
        [ ! -e "$WORK/runit-sv.calls" ] || fail "sv of $OTHER from $folder passed $service on to runit's sv"
    else
        [ "$status" -eq 0 ] || fail "sv of $OTHER from $folder refused its own $service: $(cat "$WORK/err")"
        [ "$(cat "$WORK/runit-sv.calls")" = "-w 5 down $service" ] ||
            fail "sv of $OTHER from $folder did not pass $service on"
    fi
done <<EOF
$WORK|$OTHER/etc/service/webrin|taken
$WORK|webrin|taken
$WORK/craft/a/b/c|webrin/../../../../root/etc/service/webrin|refused
$WORK/craft/a/b/c|webrin/../../../../other/etc/service/webrin|taken
$ROOT/etc/service|webrin|taken
$ROOT/etc/service|./webrin|refused
$ROOT/etc/service|webrin/|refused
$OTHER/etc/service|./webrin|taken
$OTHER/etc/service/webrin|..|refused
$OTHER/etc/service/webrin|../webrin|taken
$WORK|webrin/log|taken
$WORK|$OTHER/etc/service/webrin/log|taken
$OTHER/etc/service/webrin|./log|taken
$OTHER/etc/service/webrin|log/|taken
$WORK|webrin/run|refused
$WORK|webrin/log/main|refused
$WORK|linked/log|refused
$WORK/elsewhere|./log|refused
$WORK/craft/a/b/c|../x/log|refused
$WORK|webrin/../../x/log|refused
$WORK/craft/a/b/c|webrin/../../../../root/etc/service/webrin/log|refused
$WORK/craft/a/b/c|webrin/../../../../other/etc/service/webrin/log|taken
EOF
rm -rf "$ROOT/etc/service" "$OTHER"

# Without NIVRA_ROOT: the root the stand-in lies in, by its path, through
# a link to the root, from its folder, by name through PATH and by the
# paths of the run's /sbin; no root from a copy of a root (it names the
# one it came from) or from the tree. Each case runs CALL (in the mount
# namespace, from the root's sbin) and records ARGS in the root's
# var/log/TOOL.calls, or with "-" fails, saying so, and records nothing.
cp -a "$ROOT" "$WORK/copy"
ln -s "$ROOT" "$WORK/link"
cat >"$WORK/cases" <<EOF
reboot|-w|$ROOT/sbin/reboot -w
shutdown|-h now|$ROOT/usr/bin/shutdown -h now
rmmod|bq27425|$WORK/link/sbin/rmmod bq27425
modprobe|bq27425|./modprobe bq27425
rmmod|by-path|env PATH=$ROOT/usr/bin:/usr/bin:/bin rmmod by-path
sv|status meltra|$ROOT/sbin/sv status meltra
reboot|--no-wall|/sbin/reboot --no-wall
poweroff|-f|/sbin/poweroff -f
halt|-d|/sbin/halt -d
shutdown|-r +1|/sbin/shutdown -r +1
bq-flash|-|$WORK/copy/sbin/bq-flash image
reboot|-|$SOURCE_DIR/sim/bin/reboot
EOF
# shellcheck disable=SC2016
IN_NAMESPACE='
work=$1 root=$2
host_sbin=$(realpath /sbin)
mount -t tmpfs nv-standins /var/log || exit 77
mount -t overlay nv-sbin -o "lowerdir=$root/sbin:$host_sbin" "$host_sbin" || exit 77
# Nothing runs unless /sbin shows the stand-ins and their shared file.
for tool in $3; do
    cmp -s "/sbin/$tool" "$root/sbin/$tool" || exit 1
done
cd "$root/sbin" || exit 1
n=0
while IFS="|" read -r tool args call; do
    n=$((n + 1))
    status=0
    env -i $call </dev/null >/dev/null 2>"$work/case$n.err" || status=$?
    echo "$status" >"$work/case$n.status"
done <"$work/cases"
(cd /var/log && find . -mindepth 1) >"$work/host-log"
'
NOT_TRIED=""
status=0
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null 2>&1; then
    unshare -m --propagation private sh -c "$IN_NAMESPACE" sh "$WORK" "$ROOT" "$FILES" || status=$?
else
    status=77
fi
if [ "$status" -eq 77 ]; then
    NOT_TRIED="no mount namespace of its own here: the stand-ins were not run without NIVRA_ROOT"
elif [ "$status" -ne 0 ]; then
    fail "the namespace ended with exit status $status"
else
    [ ! -s "$WORK/host-log" ] || fail "written into this computer's /var/log: $(cat "$WORK/host-log")"
    n=0
    while IFS='|' read -r tool args call; do
        n=$((n + 1))
        if [ "$args" = - ]; then
            [ "$(cat "$WORK/case$n.status")" -ne 0 ] || fail "$call without NIVRA_ROOT: exit status 0"
            grep -qxF "$tool (stand-in): NIVRA_ROOT is not set and ${call%% *} lies in no root laid out by scripts/run: nothing done" \
                "$WORK/case$n.err" || fail "$call without NIVRA_ROOT did not say why it did nothing: $(cat "$WORK/case$n.err")"
        else
            [ "$(cat "$WORK/case$n.status")" -eq 0 ] ||
                fail "$call without NIVRA_ROOT: exit status $(cat "$WORK/case$n.status"): $(cat "$WORK/case$n.err")"
            grep -qxF -- "$args" "$ROOT/var/log/$tool.calls" 2>/dev/null ||
                fail "$call without NIVRA_ROOT was not recorded in the root"
        fi
    done <"$WORK/cases"
    [ ! -e "$WORK/copy/var/log/bq-flash.calls" ] && [ ! -e "$ROOT/var/log/bq-flash.calls" ] ||
        fail "the stand-in of a copied root recorded its call"
fi

[ "$failures" -eq 0 ] || exit 1
[ -z "$NOT_TRIED" ] || skip "$NOT_TRIED"
echo "the stand-ins asked the run for what was called, wrote nothing outside their root and found it"
