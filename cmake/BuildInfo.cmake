# The source revision and build time that every program's version record
# carries. The revision is read at configure time; a tree without git
# history gets forty zeros.
execute_process(
    COMMAND git rev-parse HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE NIVRA_REVISION
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE _rev_result)
if(NOT _rev_result EQUAL 0 OR NOT NIVRA_REVISION MATCHES "^[0-9a-f]+$")
    set(NIVRA_REVISION "0000000000000000000000000000000000000000")
endif()
set(NIVRA_RELEASE "1.3" CACHE STRING "Release number in the version records")
