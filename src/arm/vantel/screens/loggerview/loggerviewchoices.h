#pragma once

#include "screens/loggerview/loggerviewtable.h"

namespace session {
class LoggingSession;
}

namespace nivra_ui {

// The views the user chose on the logger view: the one on show, and the one
// each group of result pages remembers (the meter's, the power grids', the
// power graph's and the energy's), kept across pages and sessions and
// corrected where a session's study does not offer them.
class LoggerViewChoices
{
public:
    LoggerViewChoices();

    int view() const { return m_view; }
    // The remembered views that `active`'s study does not offer become its
    // defaults.
    void validate(const session::LoggingSession& active);
    // The view on show becomes the one `page`'s group remembers.
    void takeGroupView(int page);
    // As takeGroupView for a flow action to `page`, and the page that shows
    // that view (the power factors and the demand have pages of their own).
    int enter(int page);

    // What choosing a view in the side menu leads to.
    struct Next
    {
        bool flow; // a flow action to `page`, else a refresh of `page`
        int page; // LoggerViewTable::PAGE, PAGE_COUNT for the current one
    };
    // `view` chosen on `page`; false when nothing follows (the view on
    // show, no view, or a page without views).
    bool choose(int view, int page, Next& next);

private:
    int m_view;
    // The view each of the table's choices remembers.
    int m_chosen[LoggerViewTable::CHOICE_COUNT];
};

} // namespace nivra_ui
