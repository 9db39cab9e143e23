# Runs cmake/RefuseScreenCrossing.cmake (SCRIPT) on this fixture of two
# screen folders, which must fail naming exactly its crossing includes, and
# on the real screens (REAL), which must pass.
get_filename_component(fixture ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
include(${fixture}/../buildcheck.cmake)

# A crossing by any path, in a header or a source; another screen's own
# screen header, the shared base and a folder's own files are no crossing.
set(crossings
    "alpha/alphapage.h: screens/beta/betatable.h"
    "alpha/alphascreen.cpp: betaform.h"
    "alpha/alphascreen.cpp: screens/beta/betapage.h")
expect_build_check_refuses("${crossings}" -DSCREENS=${fixture})
expect_build_check_passes(-DSCREENS=${REAL})
