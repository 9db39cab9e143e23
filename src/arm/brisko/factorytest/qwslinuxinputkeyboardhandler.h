#pragma once

#include <QString>

#include <cstdint>

namespace brisko {

// The key test's hook on each key record of the input device. The window
// system's keyboard handler base does not exist in Qt 5, and the test never
// hands the handler to a window system: what is left is the filter, which
// lets every record through.
class QWSLinuxInputKeyboardHandler
{
public:
    explicit QWSLinuxInputKeyboardHandler(const QString& device);
    virtual ~QWSLinuxInputKeyboardHandler();

    // True would drop the record; code and value may be changed in place.
    virtual bool filterKeyEvent(uint16_t& code, int32_t& value);
};

} // namespace brisko
