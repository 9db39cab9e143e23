#pragma once

#include "screens/loggerview/loggerviewtable.h"

#include <QCoreApplication>

class QWidget;

namespace nivra_ui {

class SideSelector;

// The logger view's side menu: the items of the page's group from the
// table, slid in with the view on show focused. Its labels keep the
// screen's translation context.
class LoggerViewSideMenu
{
    Q_DECLARE_TR_FUNCTIONS(nivra_ui::LoggerViewScreen)

public:
    // Puts the menu on `screen`, over what the screen holds already.
    void build(QWidget* screen);

    SideSelector* selector() const { return m_selector; }
    int itemCount() const;
    // The menu of `page` in `study`; none off the result pages.
    void fill(int page, LoggerViewTable::STUDY study);
    // Slides the menu in with `view` focused, on a result page.
    void show(int page, int view);

private:
    SideSelector* m_selector = nullptr;
};

} // namespace nivra_ui
