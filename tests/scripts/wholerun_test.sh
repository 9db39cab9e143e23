#!/bin/sh
# tests/support/wholerun.sh with small stand-ins for test programs: the
# skipped tests it names, what a program leaves running, its output cap on
# both sides, and its time limit, after which nothing of the run stays.
#
#   wholerun_test.sh SOURCE_DIR
set -u
SOURCE_DIR=$(cd "$1" && pwd -P)
WHOLERUN=$SOURCE_DIR/tests/support/wholerun.sh
. "$SOURCE_DIR/tests/scripts/skip.sh"
WORK=$(mktemp -d /tmp/nv-wholerun.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# fake NAME <<'EOF' ... : a stand-in program in $WORK/NAME.
fake() {
    { echo '#!/bin/sh'; cat; } >"$WORK/$1"
    chmod +x "$WORK/$1"
}

# run NAME [VARIABLE=VALUE...]: runs the stand-in through wholerun.sh,
# started by $LAUNCHER (a command that takes one) when set, its output in
# $WORK/NAME.out and its exit status in $status. Bounded: a run still there
# $RUN_LIMIT s after its start is killed with its process group (a TERM
# alone would wait for a program that ignores it) and fails, named.
RUN_LIMIT=45
LAUNCHER=""
run() {
    name=$1
    shift
    started=$(date +%s)
    # shellcheck disable=SC2086
    env "$@" timeout -k 5 "$RUN_LIMIT" $LAUNCHER bash "$WHOLERUN" "$WORK/$name" >"$WORK/$name.out" 2>&1
    status=$?
    if [ $(($(date +%s) - started)) -ge "$RUN_LIMIT" ]; then
        fail "$name: wholerun.sh had not ended $RUN_LIMIT s after its start; killed (status $status)"
    fi
}

# A process that has ended may stay a zombie until its new parent reaps it,
# and one reaped has no status left: its state is read once.
alive() {
    [ -n "$1" ] || return 1
    state=$(sed -n 's/^State:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
    [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}

# A skipped test is named with its reason, once for a repeated run, and
# added to the suite's record.
fake skipping <<'EOF'
printf '%s\n' 'Browser.Page: chromium is not installed' 'Mount.Own: no private mount namespace' \
    'Browser.Page: chromium is not installed' >>"$NIVRA_SKIPPED_TESTS"
echo "[  PASSED  ] 3 tests."
EOF
run skipping NIVRA_SKIP_RECORD="$WORK/record"
[ "$status" -eq 0 ] || fail "a run with skipped tests failed ($status)"
for line in 'wholerun.sh: skipped Browser.Page: chromium is not installed' \
    'wholerun.sh: skipped Mount.Own: no private mount namespace'; do
    [ "$(grep -cxF "$line" "$WORK/skipping.out")" -eq 1 ] || fail "the output does not name \"$line\" once"
done
printf '%s\n' 'skipping: Browser.Page: chromium is not installed' 'skipping: Mount.Own: no private mount namespace' \
    >"$WORK/record.expected"
cmp -s "$WORK/record" "$WORK/record.expected" || fail "the suite's record is not the skipped tests: $(cat "$WORK/record")"

# What the program leaves running ends with the run: a child in a session
# of its own holding the output, one that also dropped the run's
# environment, and one that holds nothing of the run but its environment.
fake leaving <<EOF
setsid sh -c 'echo \$\$ >"$WORK/holder"; exec sleep 300' &
env -u NIVRA_WHOLE_RUN setsid sh -c 'echo \$\$ >"$WORK/unmarked"; exec sleep 300' &
setsid sh -c 'echo \$\$ >"$WORK/quiet"; exec sleep 300' </dev/null >/dev/null 2>&1 &
while [ ! -s "$WORK/holder" ] || [ ! -s "$WORK/unmarked" ] || [ ! -s "$WORK/quiet" ]; do sleep 0.1; done
echo "[  PASSED  ] 1 test."
EOF
run leaving
[ "$status" -eq 0 ] || fail "a run that left children running failed or hung ($status): $(cat "$WORK/leaving.out")"
for child in holder unmarked quiet; do
    if alive "$(cat "$WORK/$child" 2>/dev/null)"; then
        fail "the child \"$child\" outlived the run"
        kill "$(cat "$WORK/$child")"
    fi
done

# Output of exactly the cap passes; one byte more fails.
fake writing <<'EOF'
head -c "$BYTES" /dev/zero | tr '\0' x
EOF
run writing NIVRA_WHOLE_OUTPUT_LIMIT=1000 BYTES=1000
[ "$status" -eq 0 ] || fail "output of exactly the cap failed: $(tail -c 200 "$WORK/writing.out")"
[ "$(head -c 1000 "$WORK/writing.out" | tr -d x | wc -c)" -eq 0 ] || fail "output of exactly the cap did not pass whole"
run writing NIVRA_WHOLE_OUTPUT_LIMIT=1000 BYTES=1001
[ "$status" -ne 0 ] || fail "output of one byte over the cap passed"
grep -q 'wrote more than 1000 bytes; stopped' "$WORK/writing.out" || fail "output over the cap is not named"

# Past the time limit the program is stopped, also one that shrugs off
# SIGTERM, with what it started, and the run's folders are gone.
fake lingering <<EOF
echo "\$NIVRA_ROOT \$NIVRA_WHOLE_RUN" >"$WORK/folders"
sh -c 'echo \$\$ >"$WORK/lingering-child"; exec sleep 300' &
trap '' TERM
while :; do sleep 1; done
EOF
run lingering NIVRA_WHOLE_TIME_LIMIT=2
[ "$status" -ne 0 ] || fail "a run past its time limit passed"
grep -q 'ran longer than 2 s; stopped' "$WORK/lingering.out" || fail "a run past its time limit is not named as one"
for folder in $(cat "$WORK/folders" 2>/dev/null); do
    if [ -e "$folder" ]; then
        fail "the run's folder $folder stayed"
        rm -rf "$folder"
    fi
done
[ -s "$WORK/folders" ] || fail "the stand-in did not run"
if alive "$(cat "$WORK/lingering-child" 2>/dev/null)"; then
    fail "the program's child outlived the time limit"
    kill "$(cat "$WORK/lingering-child")"
fi

# Started where INT and TERM are ignored (a background job, some CI
# runners), the run still takes them: its watchdog ends with the program
# instead of waiting out the time limit, and the program starts with every
# signal at its default.
fake ignoring <<EOF
sed -n 's/^SigIgn:[[:space:]]*//p' /proc/\$\$/status >"$WORK/ignored"
echo "[  PASSED  ] 1 test."
EOF
LAUNCHER="env --ignore-signal=INT,TERM"
run ignoring NIVRA_WHOLE_TIME_LIMIT=30
LAUNCHER=""
[ "$status" -eq 0 ] || fail "a run started with INT and TERM ignored failed ($status): $(cat "$WORK/ignoring.out")"
[ "$(cat "$WORK/ignored" 2>/dev/null)" = 0000000000000000 ] ||
    fail "a run started with INT and TERM ignored gave its program the ignored signals $(cat "$WORK/ignored" 2>/dev/null)"

[ "$failures" -eq 0 ] || exit 1
echo "wholerun.sh: all cases passed"
