/*
 * Lets the user choose the date format from a list and switch the clock format, with a preview of
 * the current time in both. m_instrumentConfig is the page's working copy: loadDateFormat
 * refreshes it, toggleClockFormat changes its clock format, and the preview reads it. The date
 * format is not kept there while the user browses but taken from the current row. applyDateFormat
 * merges the two choices into a freshly read configuration and sends it; Enter does the same and
 * then tells the screen.
 */
#include "screens/memory/memorydateformatpage.h"

#include "formatting/datetimeformatting.h"

#include "views/guibuffers.h"
#include "views/meltrarequests.h"
#include "views/viewhost.h"
#include "widgets/formwidgets.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

const char* const PAGE_STYLE_SHEET = "* {\n    background-color: #dadee0;\n}\n\n"
                                     "QLabel {\n    font-size: 14px;\n}\n\n"
                                     "#frameDateFormat {\n\tmin-width: 225px;\n\tmax-width: 225px;\n}\n";
const char* const PREVIEW_STYLE_SHEET = "#labelTimeFormatValue {\n    font-size: 16px;\n    font-weight: bold;\n"
                                        "    border: 1px solid black;\n    background-color: white;\n"
                                        "    outline: none;\n}";

QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryDateFormatPage", text);
}

// Both ends count as valid, which holds only while the format codes stay consecutive between them.
bool isDateFormat(int32_t value)
{
    return value >= nivra_system::DATE_FORMAT_MM_DD_YYYY && value <= nivra_system::DATE_FORMAT_YYYY_MM_DD_DASHES;
}

} // namespace

struct MemoryDateFormatPage::Form
{
    QLabel* labelDateFormatListTitle = nullptr;
    SelectionList* listDateFormats = nullptr;
    QLabel* label = nullptr;
    QLabel* labelTimeFormatValue = nullptr;

    void setupUi(QWidget* page)
    {
        QHBoxLayout* layout =
            setUpPageForm(page, QStringLiteral("MemoryDateFormatPage"), QSize(480, 213), PAGE_STYLE_SHEET);
        layout->setObjectName(QStringLiteral("horizontalLayout"));
        QFrame* listFrame = titledListFrame(page, QStringLiteral("frameDateFormat"), labelDateFormatListTitle,
                                            QStringLiteral("labelDateFormatListTitle"), listDateFormats,
                                            QStringLiteral("listDateFormats"));
        listFrame->setLayoutDirection(Qt::LeftToRight);
        listFrame->layout()->setObjectName(QStringLiteral("verticalLayout_2"));

        QFrame* preview = namedFrame(page, QStringLiteral("frameTimeFormat"), FrameLook::RAISED_PANEL);
        preview->setMinimumWidth(255);
        auto* column = new QVBoxLayout(preview);
        column->setObjectName(QStringLiteral("verticalLayout"));
        // This expanding spacer and the one at the end of the column take up the spare height,
        // which keeps the caption directly above its preview.
        column->addItem(new QSpacerItem(20, 15, QSizePolicy::Minimum, QSizePolicy::Expanding));
        label = namedLabel(preview, QStringLiteral("label"));
        column->addWidget(label);
        labelTimeFormatValue = namedLabel(preview, QStringLiteral("labelTimeFormatValue"));
        labelTimeFormatValue->setStyleSheet(QString::fromLatin1(PREVIEW_STYLE_SHEET));
        labelTimeFormatValue->setText(QStringLiteral("Date Time Format"));
        column->addWidget(labelTimeFormatValue);
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        layout->addWidget(listFrame);
        layout->addWidget(preview);
    }
};

// The working copy is filled here already, because the preview slot connected below reads its
// clock format and may run before the first loadDateFormat.
MemoryDateFormatPage::MemoryDateFormatPage(ViewHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_form(std::make_unique<Form>())
    , m_instrumentConfig(instrumentConfigToChange(m_host.meltraRequests()))
{
    qRegisterMetaType<nivra_system::DATE_FORMAT>("nivra_system::DATE_FORMAT");
    m_form->setupUi(this);
    retranslate();
    SelectionList* list = m_form->listDateFormats;
    connect(list, &SelectionList::itemWasAcceptedByEnter, this, &MemoryDateFormatPage::actionDateFormat);
    connect(list, &QListWidget::currentItemChanged, this, &MemoryDateFormatPage::updateDateTimeFormatInfo);
    // One row for each code between the two ends; the code goes into Qt::UserRole, where
    // loadDateFormat and currentFormat look for it.
    for (int32_t format = nivra_system::DATE_FORMAT_MM_DD_YYYY; format <= nivra_system::DATE_FORMAT_YYYY_MM_DD_DASHES;
         ++format) {
        auto* item = new QListWidgetItem(nivra_system::dateFormatText(format));
        item->setData(Qt::UserRole, QVariant::fromValue(nivra_system::DATE_FORMAT(format)));
        list->addItem(item);
    }
}

// Form is complete only in this source file, and unique_ptr needs that to destroy it.
MemoryDateFormatPage::~MemoryDateFormatPage() = default;

QString MemoryDateFormatPage::previewPattern(int32_t format, bool twelveHours)
{
    return formatting::datePattern(format) + QLatin1Char(' ') + formatting::timePattern(twelveHours);
}

void MemoryDateFormatPage::loadDateFormat()
{
    // Reading the configuration again discards a clock format that was toggled but never applied.
    m_instrumentConfig = instrumentConfigToChange(m_host.meltraRequests());
    SelectionList* list = m_form->listDateFormats;
    selectAndFocus(list, [&](const QListWidgetItem* item) {
        return item->data(Qt::UserRole).value<nivra_system::DATE_FORMAT>() == m_instrumentConfig.dateFormat;
    });
    // Called explicitly because currentItemChanged stays silent when the configured row was
    // already current, although the clock format may differ from the last showing.
    updateDateTimeFormatInfo();
}

int32_t MemoryDateFormatPage::currentFormat() const
{
    const QListWidgetItem* item = m_form->listDateFormats->currentItem();
    // Without a current row the first format of the list stands in, so preview and storing still
    // have a value to work with.
    return item ? item->data(Qt::UserRole).value<nivra_system::DATE_FORMAT>() : nivra_system::DATE_FORMAT_MM_DD_YYYY;
}

void MemoryDateFormatPage::updateDateTimeFormatInfo()
{
    const int32_t format = currentFormat();
    // Only the clock format 1 selects the twelve-hour pattern. The time is taken once per call, so
    // the preview does not run on by itself between updates.
    m_form->labelTimeFormatValue->setText(
        QDateTime::currentDateTime().toString(previewPattern(format, m_instrumentConfig.clockFormat == 1)));
}

void MemoryDateFormatPage::toggleClockFormat()
{
    // Turns 0 into 1 and any other value into 0. Only the working copy changes; the instrument
    // learns of it through applyDateFormat.
    m_instrumentConfig.clockFormat = m_instrumentConfig.clockFormat == 0 ? 1 : 0;
    updateDateTimeFormatInfo();
}

QString MemoryDateFormatPage::nextClockFormatText() const
{
    // Names the format that the next toggle would bring, not the present one: at 0 it returns the
    // text for 1. The expression must match the one in toggleClockFormat.
    return nivra_system::clockFormatText(m_instrumentConfig.clockFormat == 0 ? 1 : 0);
}

void MemoryDateFormatPage::applyDateFormat()
{
    // Only the two fields change: whatever else arrived since the page was
    // shown is sent back as meltra has it.
    nivra_system::INSTRUMENT_CONFIG config = instrumentConfigToChange(m_host.meltraRequests());
    const int32_t format = currentFormat();
    // A code outside the list's range is stored as 0 instead of being passed on.
    config.dateFormat = nivra_system::DATE_FORMAT(isDateFormat(format) ? format : 0);
    // Comes from the working copy, since a toggle is recorded nowhere else; the freshly read
    // configuration still holds the old clock format.
    config.clockFormat = m_instrumentConfig.clockFormat;
    // Without a requests object the choice is dropped silently, and actionDateFormat still emits
    // its signal.
    if (MeltraRequests* meltra = m_host.meltraRequests())
        meltra->setInstrumentConfig(config);
}

void MemoryDateFormatPage::actionDateFormat()
{
    // Storing precedes the signal, so the request has been made by the time the screen reacts and
    // moves on.
    applyDateFormat();
    emit dateFormatAccepted();
}

void MemoryDateFormatPage::retranslate()
{
    m_form->labelDateFormatListTitle->setText(formText("Date Format:"));
    m_form->label->setText(formText("Selected format"));
}

void MemoryDateFormatPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Renews the two captions; the preview text is left to updateDateTimeFormatInfo.
        retranslate();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
