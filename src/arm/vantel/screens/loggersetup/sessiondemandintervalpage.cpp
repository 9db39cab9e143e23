/*
 * Offers a fixed set of demand intervals in a list and reports when one is accepted. The list
 * itself holds the choice: selectDemandInterval marks an entry, Enter leads to
 * demandIntervalAccepted, and getDemandInterval reads the seconds back from the current item. A
 * language change rebuilds the list, as the entries' texts are made when they are added.
 */
#include "screens/loggersetup/sessiondemandintervalpage.h"

#include "formatting/durationformatting.h"
#include "screens/loggersetup/sessionoptionitems.h"
#include "widgets/formwidgets.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// 0: no demand records.
constexpr int INTERVALS[] = {0, 300, 600, 900, 1200, 1800};
// The answer when no item is current. It is one of the listed intervals and not 0, which would
// turn the demand records off.
constexpr int UNSELECTED_INTERVAL = 300;

const char* const PAGE_STYLE_SHEET = "* {\n    background-color: #dadee0;\n}\n\n"
                                     "QLabel {\n    font-size: 14px;\n    font-weight: normal;\n}\n\n"
                                     "#frameIntervalList {\n    min-width: 235px;\n    max-width: 235px;\n}\n";

// Looked up on each call, so that a language change gets the new text.
QString titleText()
{
    return QCoreApplication::translate("SessionDemandIntervalPage", "Demand Interval:");
}

} // namespace

struct SessionDemandIntervalPage::Form
{
    QLabel* labelIntervalTitle = nullptr;
    SelectionList* listIntervals = nullptr;

    void setupUi(QWidget* page)
    {
        QHBoxLayout* layout =
            setUpPageForm(page, QStringLiteral("SessionDemandIntervalPage"), QSize(480, 213), PAGE_STYLE_SHEET);

        QFrame* listFrame =
            titledListFrame(page, QStringLiteral("frameIntervalList"), labelIntervalTitle,
                            QStringLiteral("labelIntervalTitle"), listIntervals, QStringLiteral("listIntervals"));

        // An empty frame that fills the width beside the list, which the style sheet fixes at 235
        // of the page's 480 pixels.
        QFrame* rest = namedFrame(page, QStringLiteral("frame"));
        auto* restColumn = new QVBoxLayout(rest);
        restColumn->addItem(new QSpacerItem(234, 23, QSizePolicy::Expanding, QSizePolicy::Minimum));

        layout->addWidget(listFrame);
        layout->addWidget(rest);
    }
};

SessionDemandIntervalPage::SessionDemandIntervalPage(QWidget* parent)
    : QWidget(parent), m_form(std::make_unique<Form>())
{
    // Comes before fillList, which creates the first option items.
    registerSessionOptionTypes();
    m_form->setupUi(this);
    m_form->labelIntervalTitle->setText(titleText());
    fillList();
    // The screen acts on the choice once the Enter key is done with.
    connect(m_form->listIntervals, &SelectionList::itemWasAcceptedByEnter, this,
            &SessionDemandIntervalPage::demandIntervalAccepted, Qt::QueuedConnection);
}

SessionDemandIntervalPage::~SessionDemandIntervalPage() = default;

// Can be called again at any time, but clear() also removes the current item, so a choice has to
// be selected anew afterwards. Each item carries its seconds next to its text, so reading the
// choice does not depend on the language.
void SessionDemandIntervalPage::fillList()
{
    m_form->listIntervals->clear();
    for (const int seconds : INTERVALS)
        m_form->listIntervals->addItem(
            newOptionItem<session::DEMAND_OPTION>(formatting::formatInterval(seconds, true), seconds));
}

void SessionDemandIntervalPage::selectDemandInterval(int seconds)
{
    selectOptionItem<session::DEMAND_OPTION>(m_form->listIntervals, seconds);
}

int SessionDemandIntervalPage::getDemandInterval() const
{
    return currentOption<session::DEMAND_OPTION>(m_form->listIntervals, UNSELECTED_INTERVAL);
}

void SessionDemandIntervalPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_form->labelIntervalTitle->setText(titleText());
        fillList();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
