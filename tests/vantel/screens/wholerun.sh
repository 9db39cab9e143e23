#!/bin/sh
# Runs a test program whole, all its tests in one process, as a developer
# runs it, below a root of its own: what one test leaves behind in the
# process (application objects, timers, started programs) must not break
# the next one.
#
#   wholerun.sh TEST_PROGRAM [ARGUMENT...]
set -u
root=$(mktemp -d /tmp/nr.XXXXXX) || exit 1
NIVRA_ROOT=$root QT_QPA_PLATFORM=offscreen "$@"
status=$?
rm -rf "$root"
exit $status
