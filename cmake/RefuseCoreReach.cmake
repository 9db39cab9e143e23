# Run as a script (cmake -P) by nivra_refuse_core_reach: fails when one of
# FILES ("|"-separated) includes a header of the GUI core, the headers right
# in CORE (beside main.cpp), by whatever path the include names it. Without
# the core's headers a screen cannot name the main window, the application
# object or anything else of the core, so the include is the one reach to
# look for: what a screen needs of the core comes through its ViewHost.
cmake_policy(SET CMP0057 NEW)
string(REPLACE "|" ";" files "${FILES}")
file(GLOB core_headers RELATIVE ${CORE} ${CORE}/*.h)
set(found "")
foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(include ${includes})
        string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]*)[\">].*$" "\\1" path "${include}")
        get_filename_component(name "${path}" NAME)
        if(name IN_LIST core_headers)
            string(APPEND found "\n  ${file}: ${path}")
        endif()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "A screen reaches the GUI core around its ViewHost:${found}")
endif()
file(TOUCH ${STAMP})
