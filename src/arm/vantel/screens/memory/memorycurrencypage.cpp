/*
 * Lets the user pick the instrument's currency and type a symbol for the custom one. loadCurrency
 * copies the configured symbol into m_customSymbol and marks the configured row; the keyboard then
 * changes that draft alone. Enter goes through storeCurrencySymbol, which writes row and draft
 * into a freshly read configuration and sends it. If the custom row has no symbol, the keyboard
 * opens instead and a further Enter is needed. Changes of the current row are passed on so that
 * the screen can renew its soft keys.
 */
#include "screens/memory/memorycurrencypage.h"

#include "keyboard/keyboardview.h"
#include "views/baseview.h"
#include "views/guibuffers.h"
#include "views/meltrarequests.h"
#include "views/screenof.h"
#include "views/viewhost.h"
#include "widgets/formwidgets.h"
#include "widgets/hiddenwidget.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <string>

namespace nivra_ui {

namespace {

const char* const PAGE_STYLE_SHEET = "* {\n    background-color: #dadee0;\n}\n\n"
                                     "QLabel {\n    font-size: 14px;\n}\n\n"
                                     "#frameCurrency {\n\tmin-width: 225px;\n\tmax-width: 225px;\n}\n";

QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryCurrencyPage", text);
}

// The fallback answers for a missing row: comparisons pass -1, while storing passes the dollar so
// that there is a currency to send.
int32_t rowCurrency(const QListWidgetItem* item, int32_t fallback)
{
    return item ? int32_t(item->data(Qt::UserRole).value<nivra_system::CURRENCY_SYMBOL>()) : fallback;
}

} // namespace

struct MemoryCurrencyPage::Form
{
    QLabel* labelListCurrencyTitle = nullptr;
    SelectionList* listCurrences = nullptr;

    void setupUi(QWidget* page)
    {
        QHBoxLayout* layout =
            setUpPageForm(page, QStringLiteral("MemoryCurrencyPage"), QSize(480, 213), PAGE_STYLE_SHEET);
        layout->setObjectName(QStringLiteral("horizontalLayout"));
        QFrame* listFrame =
            titledListFrame(page, QStringLiteral("frameCurrency"), labelListCurrencyTitle,
                            QStringLiteral("labelListCurrencyTitle"), listCurrences, QStringLiteral("listCurrences"));
        listFrame->layout()->setObjectName(QStringLiteral("verticalLayout_2"));
        listCurrences->setFrameShape(QFrame::StyledPanel);

        QFrame* frame = namedFrame(page, QStringLiteral("frame"), FrameLook::RAISED_PANEL);
        auto* column = new QVBoxLayout(frame);
        column->setObjectName(QStringLiteral("verticalLayout"));
        column->addItem(new QSpacerItem(230, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        layout->addWidget(listFrame);
        layout->addWidget(frame);
    }
};

// The symbol is read through m_host in the initializer list, which works because m_host is
// declared ahead of m_customSymbol. Keep that order in the class.
MemoryCurrencyPage::MemoryCurrencyPage(ViewHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_form(std::make_unique<Form>())
    , m_customSymbol(
          nivra_system::wideFieldText(instrumentConfigToChange(m_host.meltraRequests()).customCurrencySymbol))
{
    qRegisterMetaType<nivra_system::CURRENCY_SYMBOL>("nivra_system::CURRENCY_SYMBOL");
    m_form->setupUi(this);
    retranslate();
    SelectionList* list = m_form->listCurrences;
    connect(list, &SelectionList::itemWasAcceptedByEnter, this, &MemoryCurrencyPage::actionCurrencySymbol);
    connect(list, &QListWidget::currentItemChanged, this, &MemoryCurrencyPage::updateMemoryScreenSoftKeys);
    // The loop relies on the currency codes being consecutive from the euro to the custom one; a
    // code added outside these two ends would get no row.
    for (int32_t currency = nivra_system::CURRENCY_EURO; currency <= nivra_system::CURRENCY_CUSTOM; ++currency) {
        auto* item = new QListWidgetItem(nivra_system::currencyText(currency));
        item->setData(Qt::UserRole, QVariant::fromValue(nivra_system::CURRENCY_SYMBOL(currency)));
        list->addItem(item);
    }
}

// Defined here because unique_ptr needs the complete Form to delete it, and the header only
// declares that type.
MemoryCurrencyPage::~MemoryCurrencyPage() = default;

void MemoryCurrencyPage::loadCurrency()
{
    const nivra_system::INSTRUMENT_CONFIG config = instrumentConfigToChange(m_host.meltraRequests());
    m_customSymbol = nivra_system::wideFieldText(config.customCurrencySymbol);
    // Rows are matched by their stored code and not by their text, so the custom row can be
    // renamed afterwards without losing the selection.
    selectCurrency(config.currency);
    updateCustomCurrencyItem();
}

void MemoryCurrencyPage::selectCurrency(int32_t currency)
{
    SelectionList* list = m_form->listCurrences;
    selectAndFocus(list, [&](const QListWidgetItem* item) { return rowCurrency(item, -1) == currency; });
}

void MemoryCurrencyPage::updateCustomCurrencyItem()
{
    const QString custom = nivra_system::currencyText(nivra_system::CURRENCY_CUSTOM);
    // With the symbol "kr" the row reads as its usual name followed by "(kr)". The two-argument
    // arg() replaces both places in one pass, so a typed symbol such as "%1" is not taken for a
    // placeholder.
    const QString text = m_customSymbol.isEmpty() ? custom : QStringLiteral("%1 (%2)").arg(custom, m_customSymbol);
    SelectionList* list = m_form->listCurrences;
    for (int index = 0; index < list->count(); ++index) {
        if (rowCurrency(list->item(index), -1) == nivra_system::CURRENCY_CUSTOM) {
            list->item(index)->setText(text);
            return;
        }
    }
}

bool MemoryCurrencyPage::storeCurrencySymbol()
{
    // Starting from the configuration as it is now, not from a copy made at loading, sends the
    // other settings back with their current values.
    nivra_system::INSTRUMENT_CONFIG config = instrumentConfigToChange(m_host.meltraRequests());
    const int32_t currency = rowCurrency(m_form->listCurrences->currentItem(), nivra_system::CURRENCY_DOLLAR);
    if (currency == nivra_system::CURRENCY_CUSTOM && m_customSymbol.isEmpty()) {
        // Nothing to store yet: the user types a symbol and stores it with
        // the next Enter.
        editCustomSymbol();
        return false;
    }
    config.currency = nivra_system::CURRENCY_SYMBOL(currency);
    // The symbol stays stored with a fixed currency too. The field keeps
    // its terminator, whatever length the symbol was read with.
    std::memset(config.customCurrencySymbol, 0, sizeof config.customCurrencySymbol);
    const std::wstring symbol = m_customSymbol.toStdWString();
    // A symbol of five characters is cut to min(5, 3) = 3, and one of a single character copies
    // just that; the remaining elements stay zero from the memset.
    std::copy_n(symbol.begin(), std::min<std::size_t>(symbol.size(), CUSTOM_SYMBOL_MAX_LENGTH),
                config.customCurrencySymbol);
    // The requests object may be null; then nothing is sent, but the result is still true.
    if (MeltraRequests* meltra = m_host.meltraRequests())
        meltra->setInstrumentConfig(config);
    return true;
}

void MemoryCurrencyPage::actionCurrencySymbol()
{
    // False means that the keyboard was opened for a missing symbol, so the page stays and the
    // user can check the new text before the next Enter.
    if (storeCurrencySymbol())
        emit currencyAccepted();
}

void MemoryCurrencyPage::applyCurrencySymbol()
{
    storeCurrencySymbol();
}

// Climbs the parent chain to the nearest BaseView, however deeply the page is nested; null when no
// ancestor is one.
QWidget* MemoryCurrencyPage::hostScreen() const
{
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (qobject_cast<BaseView*>(widget))
            return widget;
    return nullptr;
}

void MemoryCurrencyPage::editCustomSymbol()
{
    // A local object, so it lasts until the method returns and covers the row update below as well
    // as the keyboard.
    HiddenWidget hidden(hostScreen());
    KeyboardView* keyboard = screenOf<KeyboardView>(m_host);
    keyboard->setUp(QStringLiteral("Memory/Settings"), m_form->labelListCurrencyTitle->text(), m_customSymbol,
                    CUSTOM_SYMBOL_MAX_LENGTH);
    // Cancelling keeps the previous draft. Either way the row text is rebuilt and the custom row
    // becomes current again.
    if (m_host.execModalView(keyboard) == BaseView::VIEW_ACCEPTED)
        m_customSymbol = keyboard->getText();
    updateCustomCurrencyItem();
    selectCurrency(nivra_system::CURRENCY_CUSTOM);
}

bool MemoryCurrencyPage::isCustomCurrencySelected() const
{
    return rowCurrency(m_form->listCurrences->currentItem(), -1) == nivra_system::CURRENCY_CUSTOM;
}

void MemoryCurrencyPage::updateMemoryScreenSoftKeys()
{
    // Drops the items that currentItemChanged delivers; a listener asks isCustomCurrencySelected
    // for the new state.
    emit softKeysChanged();
}

void MemoryCurrencyPage::retranslate()
{
    m_form->labelListCurrencyTitle->setText(formText("Currency:"));
}

void MemoryCurrencyPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
