/*
 * Fills a side selector with the menu items the table gives for a page and study, and slides it in
 * on the view shown. The build step makes the selector the other methods use, so it has to run
 * first. Each item carries its view number, and the same number later picks the focused item.
 */
#include "screens/loggerview/loggerviewsidemenu.h"

#include "widgets/sideselector.h"

namespace nivra_ui {

namespace {

// The pairs of the power graph's menu carry the inductive/capacitive icons.
const char* const PF_ICON = ":/images/side-menu/inductive-capacitive-36x10-white.png";
const char* const PF_ICON_FOCUSED = ":/images/side-menu/inductive-capacitive-36x10-black.png";

} // namespace

void LoggerViewSideMenu::build(QWidget* screen)
{
    m_selector = new SideSelector(screen);
    m_selector->setDefaultGeometry();
}

int LoggerViewSideMenu::itemCount() const
{
    return m_selector->itemCount();
}

void LoggerViewSideMenu::fill(int page, LoggerViewTable::STUDY study)
{
    m_selector->clearItems();
    for (const LoggerViewTable::MenuItem* item : LoggerViewTable::menuItems(page, study)) {
        switch (item->label) {
        // Plain labels skip translation; the others are looked up with the disambiguation
        // "LoggerViewScreen".
        case LoggerViewTable::LABEL_PLAIN:
            m_selector->addItem(QString::fromUtf8(item->text), item->view);
            break;
        case LoggerViewTable::LABEL_TRANSLATED:
            m_selector->addItem(tr(item->text, "LoggerViewScreen"), item->view);
            break;
        case LoggerViewTable::LABEL_ICON:
            m_selector->addItem(tr(item->text, "LoggerViewScreen"), QString::fromLatin1(PF_ICON),
                                QString::fromLatin1(PF_ICON_FOCUSED), item->view);
            break;
        }
    }
}

void LoggerViewSideMenu::show(int page, int view)
{
    const LoggerViewTable::Page* row = LoggerViewTable::page(page);
    // Pages without a table row or without a choice leave the selector as it is.
    if (row && row->choice != LoggerViewTable::CHOICE_NONE)
        m_selector->moveIn(view);
}

} // namespace nivra_ui
