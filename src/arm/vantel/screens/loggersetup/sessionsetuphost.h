#pragma once

class QWidget;

namespace nivra_ui {

// What the logger setup's pages ask of the screen that hosts them: the flow
// to the option pages, taking the page's changes, the soft keys that follow
// a page's state, and the screen itself, which steps aside while a keyboard
// view is open. The logger setup screen implements it; a page test hands in
// a recording stand-in.
class SessionSetupHost
{
public:
    virtual ~SessionSetupHost() = default;

    // The option pages the edit page opens, by name: the screen knows where
    // each of them lies.
    enum OptionPage { OPTION_DURATION, OPTION_TREND_INTERVAL, OPTION_DEMAND_INTERVAL };
    virtual void openOptionPage(OptionPage page) = 0;
    virtual void acceptEdits() = 0;
    virtual QWidget* setupScreen() = 0;
    // A page changed what the screen's soft keys offer for it.
    virtual void refreshSoftKeys() { }
};

} // namespace nivra_ui
