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

# An entry that brings up a whole instrument (runit, the programs and the
# stand-ins), several real programs together, or a browser takes one
# "instruments" slot for as long as it runs. scripts/test gives ctest a
# resource spec with as many slots as the machine holds instruments at
# once; entries without the mark are not held back by it, and a ctest run
# without a spec ignores the mark.
set(NIVRA_INSTRUMENT_RESOURCE "instruments:1")

# nivra_instrument_tests(<test>...)
# Marks entries made with add_test() as above.
function(nivra_instrument_tests)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS ${NIVRA_INSTRUMENT_RESOURCE})
endfunction()

# nivra_add_test(<name> SOURCES ... LIBS ... LABELS ... [TIMEOUT <s>] [EACH]
#                [WHOLE_TIMEOUT <s>] [INSTRUMENT])
# One GoogleTest executable per area. The ctest entry <name>_whole runs it
# whole, all its tests in one process as a developer runs it, below a root
# of its own (tests/support/wholerun.sh), under WHOLE_TIMEOUT (default
# 600 s). EACH adds each test case as an entry of its own (a fresh process
# and a fresh NIVRA_ROOT, under TIMEOUT, default 120 s), for programs whose
# cases take long: they then run side by side, and a failing case is named.
# INSTRUMENT: the program's tests start a whole instrument, several real
# programs or a browser; its whole entry and each case's entry take an
# instrument slot (nivra_instrument_tests).
function(nivra_add_test name)
    cmake_parse_arguments(T "EACH;INSTRUMENT" "TIMEOUT;WHOLE_TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE nivra_testsupport ${T_LIBS})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if(T_EACH)
        if(NOT T_TIMEOUT)
            set(T_TIMEOUT 120)
        endif()
        set(resources "")
        if(T_INSTRUMENT)
            set(resources RESOURCE_GROUPS ${NIVRA_INSTRUMENT_RESOURCE})
        endif()
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ${resources})
    endif()
    nivra_add_whole_test(${name} LABELS ${T_LABELS} TIMEOUT ${T_WHOLE_TIMEOUT})
    if(T_INSTRUMENT)
        nivra_instrument_tests(${name}_whole)
    endif()
endfunction()

# nivra_add_whole_test(<program target> LABELS ... [TIMEOUT <s>])
# The entry <program>_whole: the program's tests in one process, through
# tests/support/wholerun.sh (a fresh root, the offscreen platform, its
# output and its time capped, what it leaves running ended, its skipped
# tests named).
function(nivra_add_whole_test name)
    cmake_parse_arguments(W "" "TIMEOUT" "LABELS" ${ARGN})
    if(NOT W_TIMEOUT)
        set(W_TIMEOUT 600)
    endif()
    # The run stops the program itself a little before ctest's time-out,
    # which would kill the runner before it cleaned up.
    math(EXPR margin "${W_TIMEOUT} / 10")
    if(margin GREATER 30)
        set(margin 30)
    endif()
    math(EXPR time_limit "${W_TIMEOUT} - ${margin}")
    add_test(NAME ${name}_whole
        COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/wholerun.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name}_whole PROPERTIES LABELS "${W_LABELS}" TIMEOUT ${W_TIMEOUT}
        ENVIRONMENT NIVRA_WHOLE_TIME_LIMIT=${time_limit})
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
        # scripts/fuzz runs each target from its stored corpus.
        file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt
             "${name} ${CMAKE_CURRENT_BINARY_DIR}/${name} ${F_CORPUS}\n")
    else()
        target_link_libraries(${name} PRIVATE nivra_fuzzreplay)
        add_test(NAME ${name}_corpus COMMAND ${name} ${F_CORPUS})
        set_tests_properties(${name}_corpus PROPERTIES LABELS unit TIMEOUT 120)
    endif()
endfunction()

# nivra_area_headers(<target> <prefix> [DIRECTORY <dir>] [HEADERS <name.h>...])
# Makes the headers of <dir> (default: the current source folder; only the
# HEADERS named, when given, for a folder that two targets share; a HEADERS
# entry may be an absolute path, for an area gathered from several folders) reachable
# as "<prefix>/<name>.h", and only from targets that link <target>: each
# header is linked into an include root of the target's own under
# build/include/. Sibling areas thus never see each other by accident, and a
# wrong-way include fails to build instead of linking by luck.
function(nivra_area_headers target prefix)
    cmake_parse_arguments(A "" "DIRECTORY" "HEADERS" ${ARGN})
    if(NOT A_DIRECTORY)
        set(A_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    set(dir ${root}/${prefix})
    file(MAKE_DIRECTORY ${dir})
    file(GLOB stale LIST_DIRECTORIES false ${dir}/*.h)
    if(stale)
        file(REMOVE ${stale})
    endif()
    if(A_HEADERS)
        set(headers "")
        foreach(header ${A_HEADERS})
            if(NOT IS_ABSOLUTE ${header})
                set(header ${A_DIRECTORY}/${header})
            endif()
            list(APPEND headers ${header})
        endforeach()
    else()
        file(GLOB headers CONFIGURE_DEPENDS ${A_DIRECTORY}/*.h)
    endif()
    foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${dir}/${name} SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE ${root})
    elseif(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()

# nivra_refuse_core_reach(<target> <file>...)
# The screens sit in the GUI core's library but reach the core only through
# their ViewHost, as the pages below them do: building <target> fails while
# one of the files includes a header of the core (the headers of the
# current source folder, beside main.cpp).
function(nivra_refuse_core_reach target)
    list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE files)
    list(JOIN files "|" joined)
    file(GLOB core_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_core_reach.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DFILES=${joined} -DCORE=${CMAKE_CURRENT_SOURCE_DIR} -DSTAMP=${stamp}
                -P ${PROJECT_SOURCE_DIR}/cmake/RefuseCoreReach.cmake
        DEPENDS ${files} ${core_headers} ${PROJECT_SOURCE_DIR}/cmake/RefuseCoreReach.cmake
        COMMENT "Checking that the screens of ${target} reach the GUI core through ViewHost only"
        VERBATIM)
    add_custom_target(${target}_core_reach DEPENDS ${stamp})
    add_dependencies(${target} ${target}_core_reach)
endfunction()

# nivra_path_headers(<target> <root> <file>...)
# Makes the header of each file (the file itself when it is one, else the
# header of the same name beside it, where there is one) reachable as
# "<folder>/<name>.h", <folder> being its folder below <root>: an area
# whose headers spread over several folders, each reached by its path.
function(nivra_path_headers target root)
    set(prefixes "")
    foreach(file ${ARGN})
        if(NOT IS_ABSOLUTE ${file})
            set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
        endif()
        string(REGEX REPLACE "\\.[a-z]+$" ".h" header ${file})
        if(NOT EXISTS ${header})
            continue()
        endif()
        get_filename_component(folder ${header} DIRECTORY)
        file(RELATIVE_PATH prefix ${root} ${folder})
        string(MAKE_C_IDENTIFIER "${prefix}" key)
        list(APPEND prefixes ${prefix})
        list(APPEND headers_${key} ${header})
    endforeach()
    list(REMOVE_DUPLICATES prefixes)
    foreach(prefix ${prefixes})
        string(MAKE_C_IDENTIFIER "${prefix}" key)
        list(REMOVE_DUPLICATES headers_${key})
        nivra_area_headers(${target} ${prefix} HEADERS ${headers_${key}})
    endforeach()
endfunction()

# nivra_screen(SCREEN <file>... [PAGES <file>...])
# The build list of a folder below src/arm/vantel/screens/: the screen's own
# files (screen, form, view table), built in the GUI core (vantel_core), and
# the pages only it shows, built in the pages library (vantel_pagewidgets).
# Each header is reached by its path ("screens/<screen>/<name>.h"), a
# header-only file once it is listed.
function(nivra_screen)
    cmake_parse_arguments(S "" "" "SCREEN;PAGES" ${ARGN})
    foreach(part SCREEN PAGES)
        if(part STREQUAL "SCREEN")
            set(target vantel_core)
        else()
            set(target vantel_pagewidgets)
        endif()
        list(TRANSFORM S_${part} PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE files)
        if(files)
            target_sources(${target} PRIVATE ${files})
            nivra_path_headers(${target} ${PROJECT_SOURCE_DIR}/src/arm/vantel ${files})
        endif()
    endforeach()
endfunction()

# nivra_refuse_screen_crossing(<screens dir> <target>...)
# Each folder of <screens dir> holds one screen and its own pages: building
# the targets fails while a file of one screen folder includes a file of
# another (cmake/RefuseScreenCrossing.cmake says which crossing it allows).
function(nivra_refuse_screen_crossing screens)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${screens}/*.h ${screens}/*.cpp)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/screen_crossing.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DSCREENS=${screens} -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/RefuseScreenCrossing.cmake
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/RefuseScreenCrossing.cmake
        COMMENT "Checking that no screen includes another screen's files"
        VERBATIM)
    add_custom_target(vantel_screen_crossing DEPENDS ${stamp})
    foreach(target ${ARGN})
        add_dependencies(${target} vantel_screen_crossing)
    endforeach()
endfunction()
