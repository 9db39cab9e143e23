#!/bin/sh
# tests/scripts/skip.sh, which a shell test ends with when it cannot run:
# it ends the test at once with the status that the shell tests' ctest
# entries take for a skip (any other status shows as a pass or a failure),
# and adds the reason to the suite's record of skipped tests.
#
#   skip_test.sh SOURCE_DIR
set -u
SOURCE_DIR=$(cd "$1" && pwd -P)
. "$SOURCE_DIR/tests/scripts/skip.sh"
WORK=$(mktemp -d /tmp/nv-skip.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# The status each skipping test's entry takes for a skip.
codes=$(sed -n 's/.*SKIP_RETURN_CODE \([0-9]*\).*/\1/p' "$SOURCE_DIR/tests/scripts/CMakeLists.txt" | sort -u)
[ "$codes" = 77 ] || fail "the shell tests' entries take other statuses than 77 for a skip: $(echo $codes)"

cat >"$WORK/lacking_test.sh" <<SCRIPT
#!/bin/sh
set -eu
. "$SOURCE_DIR/tests/scripts/skip.sh"
skip "chromium is" missing
echo "went on after its skip"
SCRIPT

NIVRA_SKIP_RECORD="$WORK/record" sh "$WORK/lacking_test.sh" >"$WORK/out" 2>&1
status=$?
[ "$status" -eq 77 ] || fail "a skipped test ended with status $status, not 77"
[ "$(cat "$WORK/out")" = "chromium is missing" ] || fail "a skipped test printed: $(cat "$WORK/out")"
[ "$(cat "$WORK/record" 2>/dev/null)" = "lacking_test.sh: chromium is missing" ] ||
    fail "the suite's record holds: $(cat "$WORK/record" 2>/dev/null)"

# Without a record to add to (a test run by hand), it only ends the test.
(unset NIVRA_SKIP_RECORD; sh "$WORK/lacking_test.sh") >"$WORK/out" 2>&1
status=$?
[ "$status" -eq 77 ] || fail "a skipped test with no record ended with status $status, not 77: $(cat "$WORK/out")"

[ "$failures" -eq 0 ] || exit 1
echo "skip.sh: all passed"
