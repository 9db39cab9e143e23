/*
 * Builds the shared frame of the list pages: a caption and selection list on the left, and on
 * request a details frame on the right. setupUi must run first, and once per page, because it
 * creates the horizontal layout that the details frame is added to. The widgets belong to the page
 * through Qt's parent chain; the form only points to them, so deleting the form leaves them alive.
 */
#include "screens/measurementsetup/measurementsetuplistform.h"

#include "widgets/formwidgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

// The "#frameOptions" rule matches the object name given in setupUi, so the two must change
// together.
const char* const MeasurementSetupListForm::PAGE_STYLE_SHEET =
    "* {\n    background-color: #dadee0;\n}\n\nQLabel {\n    font-size: 14px;\n}\n\n#frameOptions {\n\tmin-width: "
    "226px;\n}";

void MeasurementSetupListForm::setupUi(QWidget* page, const QString& pageName, const QString& listName, int pageHeight)
{
    if (page->objectName().isEmpty())
        page->setObjectName(pageName);
    page->resize(480, pageHeight);
    page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));
    horizontalLayout = new QHBoxLayout(page);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    frameOptions = namedFrame(page, QStringLiteral("frameOptions"), FrameLook::RAISED_PANEL);
    frameOptions->setMaximumWidth(220);
    verticalLayout_2 = new QVBoxLayout(frameOptions);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(2);
    verticalLayout_2->setContentsMargins(8, 15, 6, 6);
    label = namedLabel(frameOptions, QStringLiteral("label"));
    verticalLayout_2->addWidget(label);
    list = new SelectionList(frameOptions);
    list->setObjectName(listName);
    verticalLayout_2->addWidget(list);
    horizontalLayout->addWidget(frameOptions);
}

void MeasurementSetupListForm::addDetailsFrame(QWidget* page)
{
    frameDetails = namedFrame(page, QStringLiteral("frameDetails"));
    frameDetails->setFrameShadow(QFrame::Raised);
    // Added after frameOptions, which places it to the right of the list.
    horizontalLayout->addWidget(frameDetails);
}

void MeasurementSetupListForm::addEmptyDetailsFrame(QWidget* page)
{
    addDetailsFrame(page);
    // This takes the frame's one layout, so a page that wants its own content there calls
    // addDetailsFrame instead.
    auto* details = new QVBoxLayout(frameDetails);
    details->setObjectName(QStringLiteral("verticalLayout_3"));
    details->setSpacing(0);
    details->setContentsMargins(0, 0, 0, 0);
    details->addItem(new QSpacerItem(219, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

} // namespace nivra_ui
