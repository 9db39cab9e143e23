# Runs cmake/RefuseCoreReach.cmake (SCRIPT) against the GUI core's headers
# (CORE) on this fixture of screens that reach the core, which must fail
# naming exactly their core includes, and on the real screens (REAL), which
# must pass.
get_filename_component(fixture ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
include(${fixture}/../buildcheck.cmake)

# A core header by any path, in quotes or brackets; the views' headers
# (the host, the panel, the calibration record) and the shared library's
# are no reach.
set(reaches
    "connection/connectionscreen.cpp: vantel/infoview.h"
    "connection/connectionscreen.cpp: vantel/messagecatalogue.h"
    "loggerview/loggerviewscreen.cpp: vantel/guimodelbuffers.h"
    "memory/touchscreencalibrationpage.cpp: ../../frontpanelmanager.h"
    "memory/touchscreencalibrationpage.cpp: vantel/pointercalibration.h")
file(GLOB_RECURSE files ${fixture}/*.h ${fixture}/*.cpp)
list(JOIN files "|" joined)
expect_build_check_refuses("${reaches}" -DFILES=${joined} -DCORE=${CORE})

file(GLOB_RECURSE files ${REAL}/*.h ${REAL}/*.cpp)
list(JOIN files "|" joined)
expect_build_check_passes(-DFILES=${joined} -DCORE=${CORE})
