/*
 * Offers the supported languages in a list and sends the chosen one as part of the instrument
 * configuration. The list is filled once, in the constructor, with a locale stored in each item's
 * user data; the current language is selected by comparing those locales, and applyLanguage reads
 * the choice back from the same place. Enter on the list runs actionLanguage, which applies the
 * choice and then signals that it was accepted.
 */
#include "screens/memory/memorylanguagepage.h"

#include "system/instrumentconfig.h"
#include "views/guibuffers.h"
#include "views/meltrarequests.h"
#include "views/viewhost.h"
#include "widgets/formwidgets.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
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
                                     "#frameLanguages {\n\tmin-width: 225px;\n\tmax-width: 225px;\n}\n\n"
                                     "#labelLanguagePreview {\n    max-width: 240px;\n    font-size: 14px;\n"
                                     "    font-weight: bold;\n}\n";

// The context is the class name without its namespace and must match the one in the translation
// files, or the text stays in its source language.
QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryLanguagePage", text);
}

} // namespace

// The page keeps these pointers for later access; the widgets themselves belong to the page's
// widget tree.
struct MemoryLanguagePage::Form
{
    QLabel* labelListLanguageTitle = nullptr;
    SelectionList* listLanguages = nullptr;
    QLabel* labelLanguagePreview = nullptr;

    void setupUi(QWidget* page)
    {
        QHBoxLayout* layout =
            setUpPageForm(page, QStringLiteral("MemoryLanguagePage"), QSize(506, 213), PAGE_STYLE_SHEET);
        QFrame* listFrame =
            titledListFrame(page, QStringLiteral("frameLanguages"), labelListLanguageTitle,
                            QStringLiteral("labelListLanguageTitle"), listLanguages, QStringLiteral("listLanguages"));
        listFrame->setFrameShape(QFrame::StyledPanel);
        listFrame->setFrameShadow(QFrame::Raised);

        QFrame* preview = namedFrame(page, QStringLiteral("frameLanguagesPreview"), FrameLook::RAISED_PANEL);
        preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(preview);
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        labelLanguagePreview = namedLabel(preview, QStringLiteral("labelLanguagePreview"));
        labelLanguagePreview->setMinimumSize(20, 14);
        labelLanguagePreview->setScaledContents(true);
        column->addWidget(labelLanguagePreview);
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        layout->addWidget(listFrame);
        layout->addWidget(preview);
    }
};

// The list widget must exist before fillList adds to it. The connection comes last, so nothing
// that happens while the list is being filled can send a language.
MemoryLanguagePage::MemoryLanguagePage(ViewHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    retranslate();
    fillList();
    connect(m_form->listLanguages, &SelectionList::itemWasAcceptedByEnter, this, &MemoryLanguagePage::actionLanguage);
}

MemoryLanguagePage::~MemoryLanguagePage() = default;

void MemoryLanguagePage::fillList()
{
    SelectionList* list = m_form->listLanguages;
    for (const QLocale::Language language : nivra_system::supportedLanguages()) {
        auto* item = new QListWidgetItem(nivra_system::languageName(language));
        // The item's visible text is for the user only; code identifies the language by this
        // locale, so names can change freely.
        item->setData(Qt::UserRole, QLocale(language, QLocale::AnyCountry));
        list->addItem(item);
    }
    const nivra_system::INSTRUMENT_CONFIG config = instrumentConfigToChange(m_host.meltraRequests());
    // Built the same way as the items' locales, with any country. QLocale fills in a default
    // country for the language, so both sides get the same one and the comparison depends on the
    // language alone, not on the configured country.
    const QLocale configured(QLocale::Language(config.language), QLocale::AnyCountry);
    selectAndFocus(list,
                   [&](const QListWidgetItem* item) { return item->data(Qt::UserRole).toLocale() == configured; });
}

void MemoryLanguagePage::applyLanguage()
{
    const QListWidgetItem* item = m_form->listLanguages->currentItem();
    // With no row current, for instance in an empty list, English is applied.
    const QLocale chosen = item ? item->data(Qt::UserRole).toLocale() : QLocale(QLocale::English, QLocale::AnyCountry);
    // The configuration is sent as a whole, so it is fetched again here and only three fields are
    // changed; a copy kept since the page was built could carry outdated settings back.
    nivra_system::INSTRUMENT_CONFIG config = instrumentConfigToChange(m_host.meltraRequests());
    config.language = int32_t(chosen.language());
    // The country comes from the instrument's own table, not from the item's locale, whose country
    // is merely the default QLocale picked.
    config.country = int32_t(nivra_system::countryForLanguage(chosen.language()));
    config.languageSelected = 1;
    // Without a request channel nothing is sent, and the caller is not told.
    if (MeltraRequests* meltra = m_host.meltraRequests())
        meltra->setInstrumentConfig(config);
}

// The signal follows in any case, so the screen can move on even when no request could be sent.
void MemoryLanguagePage::actionLanguage()
{
    applyLanguage();
    emit languageAccepted();
}

// The list's entries are left alone: their names were set in fillList and are not looked up again.
void MemoryLanguagePage::retranslate()
{
    m_form->labelListLanguageTitle->setText(formText("Language:"));
    m_form->labelLanguagePreview->clear();
}

void MemoryLanguagePage::changeEvent(QEvent* event)
{
    // A language change needs only the new texts and stops here; the selected row stays as it is.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
