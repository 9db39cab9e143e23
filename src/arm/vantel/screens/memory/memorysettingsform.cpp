/*
 * Builds the instrument settings rows and the tool buttons into pages handed in by the caller, and
 * keeps their texts, icons and focus current. The build methods create the widgets without visible
 * texts; retranslate then writes the fixed texts and showValues the current values from the
 * instrument configuration. Both build methods must run before retranslate, which follows the
 * pointers of both. A press on a setting leaves through the callback given to buildSettings, while
 * the tool buttons are reached through tool(). The remembered focus pointers are shared by the
 * keep, focus and Wi-Fi methods.
 */
#include "screens/memory/memorysettingsform.h"

#include "formatting/datetimeformatting.h"
#include "ipc/networkinterfacestatus.h"
#include "model/buffers/buffertable.h"
#include "screens/memory/memoryphasecolorspage.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "widgets/formwidgets.h"
#include "widgets/selectionbutton.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

using T = MemoryScreenTable;

// The form's own texts keep the form's translation context.
QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryScreen", text);
}

// Indexed by the TOOL enum, so the rows must stay in the enum's order: buildTools takes the object
// name and retranslate the text from the same index.
const struct
{
    const char* name;
    const char* text;
} TOOLS[MemorySettingsForm::TOOL_COUNT] = {
    {"buttonInstrumentInformation", "Firmware version"},
    {"buttonTouchScreenCalibration", "Touch screen calibration"},
    {"buttonWlanConfiguration", "Wi-Fi configuration"},
    {"buttonCopyInternalData", "Copy service data to USB"},
    {"buttonResetToFactoryDefaults", "Reset to factory defaults"},
    {"buttonFirmwareUpdate", "Update firmware"},
};

nivra_system::INSTRUMENT_CONFIG instrumentConfig()
{
    return model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG);
}

} // namespace

QFrame* MemorySettingsForm::buildSettings(QWidget* page, const std::function<void(int)>& open)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    m_settings = namedFrame(page, QStringLiteral("frameInstrumentSettings"));
    column->addWidget(m_settings);
    auto* grid = new QGridLayout(m_settings);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 10, 0);
    grid->addItem(new QSpacerItem(140, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    // The index orders m_labels and m_buttons, while gridRow alone decides where a row appears, so
    // the two orders may differ.
    for (int index = 0; index < T::SETTING_COUNT; ++index) {
        const T::Setting& row = T::setting(index);
        QLabel* label = namedLabel(m_settings, QString::fromLatin1(row.label));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const bool phases = index == T::SETTING_PHASES;
        // The phases row needs a SelectionButton because its icon changes with the focus, and
        // gotFocus and lostFocus are connected below.
        QPushButton* button = phases ? new SelectionButton(m_settings) : new QPushButton(m_settings);
        button->setObjectName(QString::fromLatin1(row.button));
        button->setFocusPolicy(phases ? Qt::WheelFocus : Qt::StrongFocus);
        grid->addWidget(label, row.gridRow, 0);
        grid->addWidget(button, row.gridRow, 1);
        const int code = row.page;
        // The lambda holds its own copies of the callback and the page code, so they outlive this
        // call and the loop. With the button as context, the connection ends when the button is
        // destroyed.
        QObject::connect(button, &QPushButton::released, button, [open, code] { open(code); });
        m_labels[index] = label;
        m_buttons[index] = button;
    }
    // The cast holds because the loop created a SelectionButton at exactly this index. The lambdas
    // below capture this form, so it must live as long as the button can signal.
    auto* phases = static_cast<SelectionButton*>(m_buttons[T::SETTING_PHASES]);
    QObject::connect(phases, &SelectionButton::gotFocus, phases, [this] { showPhaseLabelsIcon(true); });
    QObject::connect(phases, &SelectionButton::lostFocus, phases, [this] { showPhaseLabelsIcon(false); });
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 9, 0);
    // The instrument has no lock password to change here.
    m_labels[T::SETTING_LOCK]->hide();
    // The row is hidden rather than left out, so that retranslate and showValues can go through
    // the arrays without a null check.
    m_buttons[T::SETTING_LOCK]->hide();
    return m_settings;
}

void MemorySettingsForm::buildTools(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    column->setSpacing(2);
    column->setContentsMargins(8, 15, 8, 5);
    m_toolsTitle = namedLabel(page, QStringLiteral("labelToolsTitle"));
    column->addWidget(m_toolsTitle);
    m_toolsFrame = namedFrame(page, QStringLiteral("frameTools"));
    auto* buttons = new QVBoxLayout(m_toolsFrame);
    buttons->setSpacing(0);
    buttons->setContentsMargins(1, 1, 1, 1);
    for (int index = 0; index < TOOL_COUNT; ++index) {
        auto* button = new QPushButton(m_toolsFrame);
        button->setObjectName(QString::fromLatin1(TOOLS[index].name));
        button->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(button);
        m_tools[index] = button;
    }
    column->addWidget(m_toolsFrame);
    column->addStretch();
}

// Covers only the fixed texts. The texts on the settings' buttons are values and change with the
// next showValues.
void MemorySettingsForm::retranslate()
{
    for (int index = 0; index < T::SETTING_COUNT; ++index)
        m_labels[index]->setText(formText(T::setting(index).text));
    m_toolsTitle->setText(formText("Tools:"));
    for (int index = 0; index < TOOL_COUNT; ++index)
        m_tools[index]->setText(formText(TOOLS[index].text));
}

void MemorySettingsForm::showValues()
{
    using namespace nivra_system;
    const INSTRUMENT_CONFIG config = instrumentConfig();
    setTextWhenDifferent(m_buttons[T::SETTING_LANGUAGE], languageName(QLocale::Language(config.language)));
    QPushButton* phases = m_buttons[T::SETTING_PHASES];
    // A refresh may come while the button has the focus, so the icon follows the present focus
    // instead of falling back to the unfocused one.
    showPhaseLabelsIcon(phases->hasFocus());
    setTextWhenDifferent(phases, regionSuffixText(config.colorScheme));
    setTextWhenDifferent(m_buttons[T::SETTING_TIME_ZONE], wideFieldText(config.timeZone));
    // The two-argument form of arg fills both places in one pass, so a percent sign inside the
    // date text is not taken for a place marker.
    setTextWhenDifferent(
        m_buttons[T::SETTING_DATE_FORMAT],
        QStringLiteral("%1, %2").arg(dateFormatText(config.dateFormat), clockFormatText(config.clockFormat)));
    // False writes the time even while the button is hidden, so it is already there when the page
    // appears.
    refreshDateTime(false);
    // A custom currency has no entry to look up by code; its symbol is stored as text in the
    // configuration itself.
    setTextWhenDifferent(m_buttons[T::SETTING_CURRENCY], config.currency == CURRENCY_CUSTOM
                                                             ? wideFieldText(config.customCurrencySymbol)
                                                             : currencyText(config.currency));
    setTextWhenDifferent(m_buttons[T::SETTING_LOCK],
                         QCoreApplication::translate("nivra_ui::MemoryScreen", "Locked", "MemoryScreen"));
}

// The icons come from the page's pictures, so the page need not exist.
void MemorySettingsForm::showPhaseLabelsIcon(bool focused)
{
    const nivra_system::INSTRUMENT_CONFIG config = instrumentConfig();
    QPushButton* phases = m_buttons[T::SETTING_PHASES];
    phases->setIcon(focused ? MemoryPhaseColorsPage::focusedPhaseColorsIcon(config.phaseLabels, config.colorScheme)
                            : MemoryPhaseColorsPage::phaseColorsIcon(config.phaseLabels, config.colorScheme));
    phases->setIconSize(QSize(80, 18));
}

// With onlyWhenVisible set, a hidden button keeps its old text until a call with false or one made
// while it can be seen.
void MemorySettingsForm::refreshDateTime(bool onlyWhenVisible)
{
    QPushButton* button = m_buttons[T::SETTING_TIME];
    if (onlyWhenVisible && !button->isVisible())
        return;
    setTextWhenDifferent(button, formatting::formatDateTimeShort(QDateTime::currentDateTimeUtc()));
}

void MemorySettingsForm::focusSetting()
{
    (m_settingFocus ? m_settingFocus : m_buttons[T::SETTING_LANGUAGE])->setFocus(Qt::OtherFocusReason);
}

// A null widget, one that is no push button, or one outside the settings frame leaves the memory
// unchanged. The focus moving elsewhere therefore does not erase the row to return to.
void MemorySettingsForm::keepSettingFocus(QWidget* now)
{
    if (qobject_cast<QPushButton*>(now) && m_settings->isAncestorOf(now))
        m_settingFocus = now;
}

// Reads the application's present focus itself, so it must be called while the tool button still
// has it.
void MemorySettingsForm::keepToolFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && qobject_cast<QPushButton*>(focus) && m_toolsFrame->isAncestorOf(focus))
        m_toolFocus = focus;
}

void MemorySettingsForm::focusTool()
{
    (m_toolFocus ? m_toolFocus : m_tools[TOOL_INFORMATION])->setFocus(Qt::OtherFocusReason);
}

void MemorySettingsForm::showWlanTool(int32_t eventType)
{
    QPushButton* wlan = m_tools[TOOL_WLAN];
    switch (eventType) {
    case ipc::NetworkInterfaceStatus::INTERFACE_ADDED:
    case ipc::NetworkInterfaceStatus::INTERFACE_AVAILABLE:
    case ipc::NetworkInterfaceStatus::INTERFACE_ACTIVE:
    case ipc::NetworkInterfaceStatus::CLIENT_CONNECTED:
    case ipc::NetworkInterfaceStatus::CLIENT_DISCONNECTED:
        wlan->show();
        // The flag is cleared at the first return, so a later event such as CLIENT_CONNECTED shows
        // the button again without pulling the focus away from where the user has gone.
        if (m_wlanHiddenWithFocus) {
            wlan->setFocus(Qt::OtherFocusReason);
            m_toolFocus = wlan;
            m_wlanHiddenWithFocus = false;
        }
        break;
    case ipc::NetworkInterfaceStatus::INTERFACE_REMOVED:
    case ipc::NetworkInterfaceStatus::INTERFACE_UNAVAILABLE:
        // Compares the remembered focus, not the present one, so it depends on an earlier
        // keepToolFocus. For example, INTERFACE_REMOVED with Wi-Fi remembered moves the memory to
        // the copy button and sets the flag; a following INTERFACE_UNAVAILABLE finds the copy
        // button remembered and leaves the flag set; INTERFACE_ADDED then gives the focus back.
        if (m_toolFocus == wlan) {
            m_toolFocus = m_tools[TOOL_COPY_INTERNAL_DATA];
            m_toolFocus->setFocus(Qt::OtherFocusReason);
            m_wlanHiddenWithFocus = true;
        }
        // Hidden after the focus has moved, because Qt passes the focus of a widget being hidden
        // to the next one in its own order.
        wlan->hide();
        break;
    default:
        break;
    }
}

} // namespace nivra_ui
