# Run as a script (cmake -P) by nivra_refuse_core_reach: fails when one of
# FILES ("|"-separated) includes or calls the GUI core directly.
string(REPLACE "|" ";" files "${FILES}")
set(reaches
    "#include \"vantel/frontpanelmanager.h\""
    "#include \"vantel/nivracoreapplication.h\""
    "#include \"vantel/modemachine.h\""
    "FrontPanelManager::getInstance"
    "NivraCoreApplication::instance")
set(found "")
foreach(file ${files})
    file(READ ${file} text)
    foreach(reach ${reaches})
        string(FIND "${text}" "${reach}" at)
        if(NOT at EQUAL -1)
            string(APPEND found "\n  ${file}: ${reach}")
        endif()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "A screen reaches the GUI core around its ViewHost:${found}")
endif()
file(TOUCH ${STAMP})
