#!/bin/sh
# The ends of a service under a real runsvdir, with the run, finish and
# control scripts of sim/runit laid out as scripts/run lays them out, on
# small programs of the test's own: an end that sv asked for (restart,
# term, kill) is neither named nor counted, more often than the restart
# limit; a crash is named and started again, also when an `asked` of
# another pid was left behind; four crashes within the window are started
# again, the fifth is named and left down, and brought up by hand it counts
# its crashes anew; the window is 60 s, held on both
# sides with earlier ends written beforehand (an end 60 s back is out of
# it); a service killed while its "started" line is being said is named as
# a crash, and so is one whose `started` was replaced by a link, which is
# named and not written through. The root's own sv, run
# without NIVRA_ROOT, answers for that root's services.
#
#   serviceends_test.sh SOURCE_DIR
set -eu
SOURCE_DIR=$(cd "$1" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"
for tool in runsvdir runsv sv setsid; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing: no service can be run"
done

WORK=$(mktemp -d /tmp/nv-ends.XXXXXX)
SVDIR_PID=""
cleanup() {
    if [ -n "$SVDIR_PID" ]; then
        # runsvdir's session: runsvdir, each runsv and each service.
        kill -s KILL -- "-$SVDIR_PID" 2>/dev/null || true
        wait "$SVDIR_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

NIVRA_ROOT=$WORK/root
RUN_BUILD=$WORK/build
LOG_DIR=$NIVRA_ROOT/var/lib/nivra/log
RUNIT_SV=$(command -v sv)
export NIVRA_ROOT RUN_BUILD LOG_DIR RUNIT_SV
SERVICES=$NIVRA_ROOT/etc/service
OUT=$WORK/out
# runit's scripts of the run beside a table of this test's own services,
# as the run's stand beside the run's table.
RUNIT=$WORK/runit
mkdir -p "$RUNIT"
cp "$SOURCE_DIR"/sim/runit/* "$RUNIT/"
: >"$RUNIT/services"

# service NAME CRASHES: a service folder as scripts/run lays one out, whose
# program ends with exit status 3 at its first CRASHES starts and then
# runs until it is ended.
service() {
    program=$RUN_BUILD/src/arm/$1/$1
    mkdir -p "${program%/*}" "$SERVICES/$1/control"
    echo "$2" >"$WORK/$1.crashes"
    cat >"$program" <<EOF
#!/bin/sh
left=\$(cat "$WORK/$1.crashes")
if [ "\$left" -gt 0 ]; then
    echo \$((left - 1)) >"$WORK/$1.crashes"
    exit 3
fi
exec sleep 100000
EOF
    grep -q "^$1 " "$RUNIT/services" || printf '%s program src/arm/%s/%s - -\n' "$1" "$1" "$1" >>"$RUNIT/services"
    printf '#!/bin/sh\nexec %s %s\n' "$RUNIT/run" "$1" >"$SERVICES/$1/run"
    printf '#!/bin/sh\nexec %s %s "$@"\n' "$RUNIT/finish" "$1" >"$SERVICES/$1/finish"
    for signal in t k; do
        printf '#!/bin/sh\nexec %s\n' "$RUNIT/control" >"$SERVICES/$1/control/$signal"
    done
    chmod -R 0755 "$program" "$SERVICES/$1"
}

# wait_until WHAT COMMAND...: COMMAND holds within 120 s; else WHAT is
# named as a failure.
wait_until() {
    what=$1
    shift
    tries=0
    until "$@"; do
        if [ $tries -ge 1200 ]; then
            fail "$what (within 120 s): $(cat "$OUT")"
            return 1
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
}
# running NAME: the program of service NAME runs: the pid runsv started is
# the one that the run script handed on, and it is not the one in $old.
running() {
    stat="" pid="" started=""
    read -r stat 2>/dev/null <"$SERVICES/$1/supervise/stat" || true
    read -r pid 2>/dev/null <"$SERVICES/$1/supervise/pid" || true
    read -r started 2>/dev/null <"$SERVICES/$1/started" || true
    [ "$stat" = run ] && [ -n "$pid" ] && [ "$pid" = "$started" ] && [ "$pid" != "${old:-}" ]
}
down() {
    stat=""
    read -r stat 2>/dev/null <"$SERVICES/$1/supervise/stat" || true
    [ "$stat" = down ]
}
lines() {
    grep -c "^run: $1 ended with $2" "$OUT" || true
}
line_count() {
    [ "$(lines "$1" "$2")" -eq "$3" ]
}

# The finish script's clock reads a service folder's `now`, where the test
# put one, so that the ends written beforehand lie exactly so far back.
REAL_DATE=$(command -v date)
mkdir -p "$WORK/bin"
cat >"$WORK/bin/date" <<EOF
#!/bin/sh
if [ -f now ] && [ "\$*" = +%s ]; then
    exec cat now
fi
exec "$REAL_DATE" "\$@"
EOF
chmod 0755 "$WORK/bin/date"
PATH=$WORK/bin:$PATH
export PATH

service steady 0
# Its first start says its lines into a FIFO that the test holds full, so
# that the run script stands still in the middle of its "started" line.
service sayer 0
SAID=$WORK/said
mkfifo "$SAID"
exec 3<>"$SAID"
dd if=/dev/zero of=/dev/fd/3 oflag=nonblock bs=4096 2>/dev/null || true
mv "$SERVICES/sayer/run" "$SERVICES/sayer/run.plain"
cat >"$SERVICES/sayer/run" <<EOF
#!/bin/sh
[ ! -p "$SAID" ] || exec 2>"$SAID"
exec "$SERVICES/sayer/run.plain"
EOF
chmod 0755 "$SERVICES/sayer/run"
service crasher4 4
service linked 0
service crasher5 5
# One crash after four ends 59 s before it (within the window: the fifth,
# left down) or 60 or 61 s before it (outside it: started again).
for ago in 59 60 61; do
    service "window$ago" 1
    echo 1000000 >"$SERVICES/window$ago/now"
    end=$((1000000 - ago))
    echo " $end $end $end $end" >"$SERVICES/window$ago/ends"
done
setsid runsvdir "$SERVICES" >"$OUT" 2>&1 &
SVDIR_PID=$!

old=""
wait_until "steady did not start" running steady
# Ends that sv asks for, more of them than the limit allows crashes.
for command in restart restart restart restart restart restart term kill; do
    old=$pid
    "$RUNIT_SV" "$command" "$SERVICES/steady" >/dev/null 2>&1 || true
    wait_until "steady was not running again after sv $command" running steady || break
done
if grep "^run: steady ended" "$OUT"; then
    fail "an end that sv asked for was named"
fi

# A crash: named and started again.
old=$pid
kill -KILL "$pid" || fail "steady's program could not be killed"
wait_until "the crash was not named" line_count steady "exit status 137 (signal 9), starting it again" 1
wait_until "steady was not started again after its crash" running steady
# What sv asked of an earlier run of the service is no leave for this one.
echo 1 >"$SERVICES/steady/asked"
old=$pid
kill -KILL "$pid" || fail "steady's program could not be killed"
wait_until "a crash after an asked of another pid was not named" \
    line_count steady "exit status 137 (signal 9), starting it again" 2
wait_until "steady was not started again after its second crash" running steady
steady_pid=$pid

# The line that names the process is said once it counts as started: a
# kill the moment the line is read is a crash, named as any other.
# blocked_in_line: sayer's run script waits to write its line.
blocked_in_line() {
    pid=""
    read -r pid 2>/dev/null <"$SERVICES/sayer/supervise/pid" || true
    [ -n "$pid" ] && case $(cat "/proc/$pid/wchan" 2>/dev/null) in *pipe_write*) true ;; *) false ;; esac
}
# What a process waits for is read from its wchan, which a kernel may not
# name (it then reads "0"): a sleep's tells.
sleep 30 &
sleeper=$!
until [ "$(cut -d' ' -f3 "/proc/$sleeper/stat" 2>/dev/null)" = S ]; do sleep 0.05; done
sleeper_waits=$(cat "/proc/$sleeper/wchan" 2>/dev/null || true)
kill "$sleeper"
if [ -n "$sleeper_waits" ] && [ "$sleeper_waits" != 0 ]; then
    wait_until "sayer's run script did not come to its line" blocked_in_line
    [ -e "$SERVICES/sayer/started" ] || fail "sayer was named started before it counted as started"
    rm -f "$SAID"
    old=$pid
    kill -KILL "$pid" || fail "sayer's run script could not be killed"
    exec 3<&-
    wait_until "a kill while the started line was said was not named" \
        line_count sayer "exit status 137 (signal 9), starting it again" 1
else
    skip_case "this kernel does not name what a process waits for: a kill during the started line is not checked"
    rm -f "$SAID"
    exec 3<&-
    old=""
fi
wait_until "sayer was not started again" running sayer

# The restart limit on both sides.
old=""
wait_until "crasher4 was not started after its four crashes" running crasher4
[ "$(lines crasher4 "exit status 3, starting it again")" -eq 4 ] ||
    fail "crasher4's four crashes were not each named: $(cat "$OUT")"
wait_until "crasher5's fifth crash was not named as the last" \
    line_count crasher5 "exit status 3, 5 times within 60 s: not started again" 1
wait_until "crasher5 was not left down" down crasher5
[ "$(lines crasher5 "exit status 3, starting it again")" -eq 4 ] ||
    fail "crasher5's first four crashes were not each named: $(cat "$OUT")"
if grep "crasher4 .*not started again" "$OUT"; then
    fail "crasher4 was stopped after four crashes"
fi
wait_until "an end 59 s before a crash was not counted" \
    line_count window59 "exit status 3, 5 times within 60 s: not started again" 1
wait_until "window59 was not left down" down window59
# Started again by hand after it was left down, its ends count anew: the
# ends that left it down would leave it down again at its first crash.
echo 1 >"$WORK/window59.crashes"
"$RUNIT_SV" up "$SERVICES/window59" >/dev/null 2>&1 || fail "window59 could not be brought up"
wait_until "window59's crash after sv up was not named" line_count window59 "exit status 3, " 2
if [ "$(lines window59 "exit status 3, starting it again")" -eq 1 ]; then
    old=""
    wait_until "window59 was not started again after its crash after sv up" running window59
else
    fail "a crash after sv up counted the ends that had left window59 down: $(cat "$OUT")"
fi
for ago in 60 61; do
    old=""
    wait_until "window$ago was not started again" running "window$ago"
    [ "$(lines "window$ago" "exit status 3, starting it again")" -eq 1 ] ||
        fail "an end $ago s before a crash was counted: $(cat "$OUT")"
done

# `started` replaced by a link that leads nowhere (a dangling one once
# hid the crash) or out of the root: the crash is named, the link too, and
# the next start makes a file of its own without writing through it.
mkdir -p "$WORK/outside"
for target in "$WORK/outside/nothing" "$WORK/outside/file"; do
    echo "outside" >"$WORK/outside/file"
    old=""
    wait_until "linked did not start" running linked
    old=$pid
    ln -sfn "$target" "$SERVICES/linked/started"
    before=$(lines linked "exit status 137 (signal 9), starting it again")
    kill -KILL "$pid" || fail "linked's program could not be killed"
    wait_until "a crash with started as a link to $target was not named" \
        line_count linked "exit status 137 (signal 9), starting it again" $((before + 1))
    grep -qxF "run: linked: $SERVICES/linked/started is a link to $target: not read, removed" "$OUT" ||
        fail "started as a link to $target was not named: $(cat "$OUT")"
    wait_until "linked was not started again" running linked
    [ ! -L "$SERVICES/linked/started" ] || fail "started is still a link to $target"
    [ ! -e "$WORK/outside/nothing" ] && [ "$(cat "$WORK/outside/file")" = outside ] ||
        fail "started was written through its link to $target"
done
# Put there while the service is down: its next start replaces it.
"$RUNIT_SV" down "$SERVICES/linked" >/dev/null 2>&1 || fail "linked could not be brought down"
wait_until "linked did not go down" down linked
ln -sfn "$WORK/outside/file" "$SERVICES/linked/started"
old=""
"$RUNIT_SV" up "$SERVICES/linked" >/dev/null 2>&1 || fail "linked could not be brought up"
wait_until "linked did not start again after sv up" running linked
[ ! -L "$SERVICES/linked/started" ] && [ "$(cat "$WORK/outside/file")" = outside ] ||
    fail "the start wrote through started, a link to $WORK/outside/file"

# The root's own sv, run by its path from a shell that did not export
# NIVRA_ROOT, answers for the root's services, and records in the root.
mkdir -p "$NIVRA_ROOT/sbin"
cp "$SOURCE_DIR/sim/bin/sv" "$SOURCE_DIR/sim/bin/standin.sh" "$NIVRA_ROOT/sbin/"
echo "$NIVRA_ROOT" >"$NIVRA_ROOT/sbin/nivra-root"
for name in crasher5 steady; do
    answer=$(env -u NIVRA_ROOT -u RUNIT_SV "$NIVRA_ROOT/sbin/sv" status "$name" 2>&1) || true
    case $name:$answer in
    crasher5:"down: crasher5: "* | steady:"run: steady: (pid $steady_pid) "*) ;;
    *) fail "the root's sv without NIVRA_ROOT answered \"$answer\" for $name" ;;
    esac
done
[ "$(cat "$NIVRA_ROOT/var/log/sv.calls" 2>/dev/null)" = "$(printf 'status crasher5\nstatus steady')" ] ||
    fail "the root's sv without NIVRA_ROOT did not record its calls in the root"

[ "$failures" -eq 0 ] || exit 1
echo "ends that sv asked for were not counted; crashes were, up to the limit"
