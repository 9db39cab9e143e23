# What the tests of the GUI's build checks share: each runs the check's
# script (SCRIPT) with its own definitions on a fixture, which it must
# refuse naming exactly the fixture's offending includes, and on the real
# files, which it must pass. A refusal is listed as "<folder>/<file>: <include>".
function(run_build_check result_var output_var)
    file(REMOVE ${STAMP})
    execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} -DSTAMP=${STAMP} -P ${SCRIPT}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${result_var} ${result} PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

# expect_build_check_refuses(<expected refusals> <definition>...)
function(expect_build_check_refuses expected)
    run_build_check(result output ${ARGN})
    if(result EQUAL 0 OR EXISTS ${STAMP})
        message(FATAL_ERROR "The fixture passed the check:\n${output}")
    endif()
    string(REGEX MATCHALL "[a-z]+/[a-z]+\\.(h|cpp): [a-z/.]+" reported "${output}")
    if(NOT reported STREQUAL expected)
        message(FATAL_ERROR "The check reported [${reported}], not [${expected}]:\n${output}")
    endif()
endfunction()

# expect_build_check_passes(<definition>...)
function(expect_build_check_passes)
    run_build_check(result output ${ARGN})
    if(NOT result EQUAL 0 OR NOT EXISTS ${STAMP})
        message(FATAL_ERROR "The real files failed the check:\n${output}")
    endif()
endfunction()
