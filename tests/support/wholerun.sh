#!/bin/bash
# Runs a test program whole, all its tests in one process, as a developer
# runs it, below a root of its own and on the offscreen platform: what one
# test leaves behind in the process (application objects, timers, started
# programs, singletons) must not break the next one. Its output passes
# through as it comes, up to NIVRA_WHOLE_OUTPUT_LIMIT bytes (32 MiB): a
# program that writes more is stopped and fails, so that one caught in a
# loop of warnings cannot fill the disk.
#
#   wholerun.sh TEST_PROGRAM [ARGUMENT...]
set -u
limit=${NIVRA_WHOLE_OUTPUT_LIMIT:-33554432}
root=$(mktemp -d /tmp/nr.XXXXXX) || exit 1
work=$(mktemp -d /tmp/nw.XXXXXX) || { rm -rf "$root"; exit 1; }
trap 'rm -rf "$root" "$work"' EXIT
mkfifo "$work/output" || exit 1

# The program runs in the foreground: a command started in the background
# of a script ignores SIGINT, and so would the programs it starts. The
# reader in the background stops it when its output passes the limit.
{
    passed=$(head -c "$limit" <"$work/output" | tee /dev/fd/3 | wc -c)
    if [ "$passed" -ge "$limit" ]; then
        : >"$work/over"
        kill -KILL "$(cat "$work/pid")" 2>/dev/null
    fi
} 3>&1 &
reader=$!
NIVRA_ROOT=$root QT_QPA_PLATFORM=offscreen sh -c 'echo $$ >"$0" && exec "$@"' "$work/pid" "$@" >"$work/output" 2>&1
status=$?
wait "$reader"
if [ -e "$work/over" ]; then
    echo "wholerun.sh: $1 wrote more than $limit bytes; stopped" >&2
    exit 1
fi
exit $status
