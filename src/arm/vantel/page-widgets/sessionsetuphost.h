#pragma once

class QWidget;

namespace nivra_ui {

// What the session edit page asks of the screen that hosts it: the flow to
// the option pages, taking the page's changes, and the screen itself, which
// steps aside while a keyboard view is open. The logger setup screen
// implements it; a page test hands in a recording stand-in.
class SessionSetupHost
{
public:
    virtual ~SessionSetupHost() = default;

    virtual void doScreenFlowAction(int action) = 0;
    virtual void acceptEdits() = 0;
    virtual QWidget* setupScreen() = 0;
};

} // namespace nivra_ui
