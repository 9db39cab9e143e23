# Adds every direct subdirectory of the current source directory that has a
# CMakeLists.txt, so areas and programs can be added without touching their
# parent's list. Names given after EXCLUDE are left to the caller.
function(nivra_add_subdirectories)
    cmake_parse_arguments(S "" "" "EXCLUDE" ${ARGN})
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
           AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt
           AND NOT child IN_LIST S_EXCLUDE)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# nivra_add_test(<name> SOURCES ... LIBS ... LABELS ...)
# One GoogleTest executable per area, each test case run as its own ctest
# entry so every case gets a fresh process (and a fresh NIVRA_ROOT).
function(nivra_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE nivra_testsupport ${T_LIBS})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS "${T_LABELS}" TIMEOUT 120)
endfunction()

# nivra_add_fuzz_target(<name> SOURCES ... LIBS ... CORPUS <dir>)
# A parser's fuzz entry point (LLVMFuzzerTestOneInput). With
# -DNIVRA_FUZZ=ON and clang it builds as a libFuzzer target; in the normal
# build it replays the stored corpus as a regression test.
function(nivra_add_fuzz_target name)
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    if(NIVRA_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    else()
        target_link_libraries(${name} PRIVATE nivra_fuzzreplay)
        add_test(NAME ${name}_corpus COMMAND ${name} ${F_CORPUS})
        set_tests_properties(${name}_corpus PROPERTIES LABELS unit TIMEOUT 120)
    endif()
endfunction()
