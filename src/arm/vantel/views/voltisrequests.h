#pragma once

namespace nivra_ui {

// What the GUI asks of the power service.
class VoltisRequests
{
public:
    virtual ~VoltisRequests() = default;

    // Stops the session, marks the power-off as the user's and asks the
    // power service to switch off; true when that last request was posted.
    virtual bool powerDown() = 0;
};

} // namespace nivra_ui
