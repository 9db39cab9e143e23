#!/bin/bash
# Runs a test program whole, all its tests in one process, as a developer
# runs it, below a root of its own and on the offscreen platform: what one
# test leaves behind in the process (application objects, timers, started
# programs, singletons) must not break the next one. Its output passes
# through as it comes, up to NIVRA_WHOLE_OUTPUT_LIMIT bytes (32 MiB): a
# program that writes more is stopped and fails, so that one caught in a
# loop of warnings cannot fill the disk. With NIVRA_WHOLE_TIME_LIMIT
# (seconds) a program that runs longer is stopped and fails, early enough
# for this script to clean up before the suite's own time-out kills it.
#
# Whatever the program leaves running when it ends is ended too, also a
# process that left its session: one that kept the output open would keep
# the run waiting. Each skipped test is named with its reason after the
# run, and added as "PROGRAM: Suite.Test: reason" to the file
# NIVRA_SKIP_RECORD names, when it is set, for the suite's summary. A
# program that wrote into the root it was given, outside its tests' own
# roots, fails with what it wrote.
#
#   wholerun.sh TEST_PROGRAM [ARGUMENT...]
set -u
# A shell cannot trap a signal that was ignored where it was started (a
# background job, some CI runners): this run could then not be stopped, nor
# end its own time limit, and the program would inherit the signal ignored.
# The run starts again with every signal at its default (but SIGQUIT,
# which bash always ignores itself).
ignored=0x$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$$/status")
if [ $((ignored & ~(1 << (3 - 1)))) -ne 0 ] && env --default-signal true 2>/dev/null; then
    exec env --default-signal bash "$0" "$@"
fi
limit=${NIVRA_WHOLE_OUTPUT_LIMIT:-33554432}
time_limit=${NIVRA_WHOLE_TIME_LIMIT:-}
root=$(mktemp -d /tmp/nr.XXXXXX) || exit 1
work=$(mktemp -d /tmp/nw.XXXXXX) || { rm -rf "$root"; exit 1; }
watchdog=""

# The processes of the run that are still there: every one carries the
# run's mark in its environment, and one that dropped it but holds the
# output open for writing is found by that.
left_over() {
    {
        grep -lsxzF "NIVRA_WHOLE_RUN=$work" /proc/[0-9]*/environ
        find /proc/[0-9]*/fd -maxdepth 1 -lname "$work/output" 2>/dev/null | while IFS=/ read -r _ _ pid _ fd; do
            case $(sed -n 's/^flags:[[:space:]]*//p' "/proc/$pid/fdinfo/$fd" 2>/dev/null) in
            *[1256]) echo "/proc/$pid/" ;;
            esac
        done
    } | sed -n 's|^/proc/\([0-9]*\)/.*|\1|p' | sort -u | grep -vx "$$"
}

end_left_over() {
    local round pids
    for round in 1 2 3 4 5; do
        pids=$(left_over)
        [ -n "$pids" ] || return 0
        if [ "$round" -eq 1 ]; then
            echo "wholerun.sh: ending what the run left running:" \
                $(for pid in $pids; do echo "$pid ($(cat "/proc/$pid/comm" 2>/dev/null))"; done) >&2
        fi
        kill -TERM $pids 2>/dev/null
        sleep 1
        pids=$(left_over)
        [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
    done
}

clean_up() {
    if [ -n "$watchdog" ]; then
        kill -TERM "$watchdog" 2>/dev/null
        wait "$watchdog" 2>/dev/null
    fi
    end_left_over
    rm -rf "$root" "$work"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkfifo "$work/output" || exit 1

# The program runs in the foreground: a command started in the background
# of a script ignores SIGINT, and so would the programs it starts. The
# reader in the background stops it when its output passes the limit.
{
    passed=$(head -c $((limit + 1)) <"$work/output" | tee /dev/fd/3 | wc -c)
    if [ "$passed" -gt "$limit" ]; then
        : >"$work/over"
        kill -KILL "$(cat "$work/pid")" 2>/dev/null
    fi
} 3>&1 &
reader=$!
if [ -n "$time_limit" ]; then
    (
        sleeper=""
        trap '[ -z "$sleeper" ] || kill "$sleeper" 2>/dev/null; exit 0' TERM
        sleep "$time_limit" &
        sleeper=$!
        wait "$sleeper"
        : >"$work/late"
        kill -TERM "$(cat "$work/pid")" 2>/dev/null
        sleep 5 &
        sleeper=$!
        wait "$sleeper"
        kill -KILL "$(cat "$work/pid")" 2>/dev/null
    ) </dev/null >/dev/null 2>&1 &
    watchdog=$!
fi
NIVRA_ROOT=$root NIVRA_WHOLE_RUN=$work NIVRA_SKIPPED_TESTS=$work/skipped QT_QPA_PLATFORM=offscreen \
    sh -c 'echo $$ >"$0" && exec "$@"' "$work/pid" "$@" >"$work/output" 2>&1
status=$?
if [ -n "$watchdog" ]; then
    kill -TERM "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
    watchdog=""
fi
end_left_over
wait "$reader"

if [ -s "$work/skipped" ]; then
    sort -u "$work/skipped" | sed 's/^/wholerun.sh: skipped /'
    if [ -n "${NIVRA_SKIP_RECORD:-}" ]; then
        sort -u "$work/skipped" | awk -v program="$(basename "$1")" '{ print program ": " $0 }' >>"$NIVRA_SKIP_RECORD"
    fi
fi
# Every test makes a root of its own: the program's root stays empty.
if [ -n "$(ls -A "$root")" ]; then
    echo "wholerun.sh: $1 wrote outside its tests' own roots, below $root:" >&2
    (cd "$root" && find . -mindepth 1 | sed 's|^\./|  |' | head -20) >&2
    status=1
fi
if [ -e "$work/over" ]; then
    echo "wholerun.sh: $1 wrote more than $limit bytes; stopped" >&2
    exit 1
fi
if [ -e "$work/late" ]; then
    echo "wholerun.sh: $1 ran longer than $time_limit s; stopped" >&2
    exit 1
fi
exit $status
