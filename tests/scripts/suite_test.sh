#!/bin/sh
# What keeps the suite honest beside other work, and no test run by it
# shows when it breaks: scripts/test's own checks, and the instrument slots
# of the build's ctest entries.
#
# scripts/test runs from a copy of the tree with stand-ins for the package
# check, the build, nproc and ctest: ctest's stand-in runs a case's ACTION
# as a test would, with the suite's environment. scripts/test gives ctest
# one instrument slot for every two cores, at least one, and fails, naming
# them, on a test root left in its folder of test roots, on a write into
# the suite's own root and on a test's process left running (which it
# ends). Run by the real ctest on a tree of two entries, one failing and
# one listing the entries as this test does, its summary after the tests
# names the failed one with its last lines.
#
# Every ctest entry of a test program that starts a whole instrument (one
# that holds the command of the run's fixture, scripts/run) takes an
# instrument slot, whether it runs the program whole or one of its tests.
#
#   suite_test.sh SOURCE_DIR BUILD_DIR
set -eu
SOURCE_DIR=$(cd "$1" && pwd -P)
BUILD_DIR=$(cd "$2" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"

WORK=$(mktemp -d /tmp/nv-suite.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# ctest's stand-in keeps what it was given there.
export WORK

TREE="$WORK/tree"
mkdir -p "$TREE" "$WORK/bin" "$WORK/build"
cp -R "$SOURCE_DIR/scripts" "$TREE/scripts"
for step in install-deps build; do
    printf '#!/bin/sh\n:\n' >"$TREE/scripts/$step"
done
# shellcheck disable=SC2016
printf '#!/bin/sh\necho "$CORES"\n' >"$WORK/bin/nproc"
# ctest's stand-in keeps its arguments and the resource spec it was given;
# its ACTION has them too, to hand them on to the real ctest.
cat >"$WORK/bin/ctest" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >"$WORK/ctest.args"
previous=""
for arg; do
    [ "$previous" != --resource-spec-file ] || cp "$arg" "$WORK/ctest.spec"
    previous=$arg
done
eval "$ACTION"
EOF
chmod 0755 "$WORK/bin/nproc" "$WORK/bin/ctest"

# suite NAME CORES ACTION: scripts/test of the copy on CORES cores, with
# ctest's stand-in doing ACTION; its output in $WORK/NAME.out, its exit
# status in $status.
suite() {
    rm -f "$WORK/ctest.args" "$WORK/ctest.spec"
    status=0
    CORES=$2 ACTION=$3 PATH="$WORK/bin:$PATH" BUILD_DIR="$WORK/build" \
        NIVRA_ROOT="$WORK/caller-root" NIVRA_SKIP_RECORD="" \
        sh "$TREE/scripts/test" >"$WORK/$1.out" 2>&1 </dev/null || status=$?
}

# The slots, on both sides of each bound.
while read -r cores slots; do
    suite "cores-$cores" "$cores" :
    [ "$status" -eq 0 ] || fail "$cores cores: exit status $status: $(cat "$WORK/cores-$cores.out")"
    given=$(sed -n 's/.*"slots": *\([0-9]*\).*/\1/p' "$WORK/ctest.spec" 2>/dev/null || true)
    [ "$given" = "$slots" ] || fail "$cores cores: ${given:-no} instrument slots given to ctest, not $slots"
done <<EOF
1 1
2 1
3 1
4 2
8 4
13 6
EOF

# What a test leaves behind: each fails the suite with the line that names
# it, and a clean run passes. A process left running is ended.
while IFS='|' read -r name action line; do
    suite "$name" 8 "$action"
    if [ -z "$line" ]; then
        [ "$status" -eq 0 ] || fail "$name: exit status $status: $(cat "$WORK/$name.out")"
        continue
    fi
    [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1"
    grep -qF "$line" "$WORK/$name.out" || fail "$name: \"$line\" was not said: $(cat "$WORK/$name.out")"
done <<EOF
clean|mkdir "\$NIVRA_TEST_ROOTS/root.ended" && rmdir "\$NIVRA_TEST_ROOTS/root.ended"|
test-root-left|mkdir "\$NIVRA_TEST_ROOTS/root.left"|Test roots written after their tests had ended
file-left|: >"\$NIVRA_TEST_ROOTS/sock"|Test roots written after their tests had ended
suite-root-written|mkdir -p "\$NIVRA_ROOT/etc"|Tests wrote outside their own roots
process-left|NIVRA_ROOT="\$NIVRA_TEST_ROOTS/root.x" sleep 300 >/dev/null 2>&1 </dev/null & echo \$! >"\$WORK/left.pid"|Processes of tests still running after the tests
EOF
# Ended: gone once its new parent reaped it.
left=$(cat "$WORK/left.pid" 2>/dev/null || true)
tries=0
while [ -n "$left" ] && [ -d "/proc/$left" ] && [ $tries -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
if [ -n "$left" ] && [ -d "/proc/$left" ] && grep -qzxF "WORK=$WORK" "/proc/$left/environ" 2>/dev/null; then
    kill "$left" 2>/dev/null || true
    fail "process-left: the test's process was left running"
fi

# What the failed tests said, after a suite that also lists the entries as
# this test does below: the summary is read from the suite's own ctest log,
# which another ctest run in the build tree would write anew.
REAL_CTEST=$(command -v ctest)
export REAL_CTEST
cat >"$WORK/build/CTestTestfile.cmake" <<EOF
add_test(says_why sh -c "echo 'a line before'; echo 'why it failed'; exit 1")
add_test(lists_entries sh -c "sh '$SOURCE_DIR/tests/scripts/entries.sh' '$WORK/build' >/dev/null")
EOF
# shellcheck disable=SC2016
suite summary 8 'exec "$REAL_CTEST" "$@"'
said=$(sed -n '/^What the failed tests said:$/,$p' "$WORK/summary.out")
if [ "$status" -eq 0 ] || ! printf '%s\n' "$said" | grep -qxF -- '--- says_why: Test Failed.' ||
    ! printf '%s\n' "$said" | grep -qxF '  | why it failed'; then
    fail "summary: the failed test and its lines were not said after the tests: $(cat "$WORK/summary.out")"
fi

# The instrument slots of the build's entries.
[ -f "$BUILD_DIR/CTestTestfile.cmake" ] || skip "no ctest entries in $BUILD_DIR: nothing to look at"
NIVRA_ROOT="$WORK/listing-root" sh "$SOURCE_DIR/tests/scripts/entries.sh" "$BUILD_DIR" >"$WORK/entries.json"
cmake -D LISTING="$WORK/entries.json" -D OUTPUT="$WORK/entries" -P "$SOURCE_DIR/tests/scripts/entryslots.cmake" ||
    fail "the listing of the entries could not be read"
# Each program once: a test program with its debugging data is large.
cut -d ' ' -f 2 "$WORK/entries" | sort -u | while read -r program; do
    [ ! -f "$program" ] || ! grep -qF "$SOURCE_DIR/scripts/run" "$program" || echo "$program"
done >"$WORK/instrument-programs"
instruments=0
while read -r held program entry; do
    grep -qxF "$program" "$WORK/instrument-programs" || continue
    instruments=$((instruments + 1))
    [ "$held" = held ] || fail "$entry starts a whole instrument and takes no instrument slot"
done <"$WORK/entries"
[ "$instruments" -gt 0 ] || fail "no entry starts a whole instrument: the run's fixture was not found in any program"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/test gave ctest one instrument slot for every two cores and failed on what tests left behind;" \
    "the $instruments entries that start a whole instrument each take a slot"
