/*
 * Passes key records through: the device name is ignored, and the filter leaves code and value
 * untouched.
 */
#include "brisko/factorytest/qwslinuxinputkeyboardhandler.h"

namespace brisko {

QWSLinuxInputKeyboardHandler::QWSLinuxInputKeyboardHandler(const QString&) { }

QWSLinuxInputKeyboardHandler::~QWSLinuxInputKeyboardHandler() = default;

bool QWSLinuxInputKeyboardHandler::filterKeyEvent(uint16_t&, int32_t&)
{
    return false;
}

} // namespace brisko
