# Sourced by the shell tests. fail TEXT...: a check failed, TEXT says
# which; the test counts them in $failures and ends failed if any did.
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# skip REASON...: the test ends as skipped (exit
# status 77, which its ctest entry takes for a skip), with REASON printed
# and added to the suite's record of skipped tests (the file
# NIVRA_SKIP_RECORD names, when it is set) as "SCRIPT: REASON".
skip() {
    skip_case "$@"
    exit 77
}
# skip_case REASON...: one case of the test is left out and the rest goes
# on; REASON is printed and recorded as skip's is.
skip_case() {
    echo "$*"
    if [ -n "${NIVRA_SKIP_RECORD:-}" ]; then
        printf '%s: %s\n' "${0##*/}" "$*" >>"$NIVRA_SKIP_RECORD"
    fi
}
