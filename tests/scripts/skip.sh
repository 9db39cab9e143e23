# Sourced by the shell tests. skip REASON...: the test ends as skipped (exit
# status 77, which its ctest entry takes for a skip), with REASON printed
# and added to the suite's record of skipped tests (the file
# NIVRA_SKIP_RECORD names, when it is set) as "SCRIPT: REASON".
skip() {
    echo "$*"
    if [ -n "${NIVRA_SKIP_RECORD:-}" ]; then
        printf '%s: %s\n' "${0##*/}" "$*" >>"$NIVRA_SKIP_RECORD"
    fi
    exit 77
}
