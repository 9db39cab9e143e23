# Runs cmake/RefuseScreenCrossing.cmake (SCRIPT) on this fixture of two
# screen folders, which must fail naming exactly its crossing includes, and
# on the real screens (REAL), which must pass.
function(run_check screens result_var output_var)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSCREENS=${screens} -DSTAMP=${STAMP} -P ${SCRIPT}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${result_var} ${result} PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

get_filename_component(fixture ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
file(REMOVE ${STAMP})
run_check(${fixture} result output)
if(result EQUAL 0 OR EXISTS ${STAMP})
    message(FATAL_ERROR "The fixture's crossings passed the check:\n${output}")
endif()
# A crossing by any path, in a header or a source; another screen's own
# screen header, the shared base and a folder's own files are no crossing.
set(crossings
    "alpha/alphapage.h: screens/beta/betatable.h"
    "alpha/alphascreen.cpp: betaform.h"
    "alpha/alphascreen.cpp: screens/beta/betapage.h")
string(REGEX MATCHALL "[a-z]+/[a-z]+\\.(h|cpp): [a-z/.]+" reported "${output}")
if(NOT reported STREQUAL crossings)
    message(FATAL_ERROR "The check reported [${reported}], not [${crossings}]:\n${output}")
endif()

run_check(${REAL} result output)
if(NOT result EQUAL 0 OR NOT EXISTS ${STAMP})
    message(FATAL_ERROR "The real screens failed the check:\n${output}")
endif()
