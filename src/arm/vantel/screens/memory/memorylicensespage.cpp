/*
 * Shows a long licence text under a title and lets the user page through it with two keys. Each
 * showing loads the text if none is held yet, puts it into the text view, sends the view's scroll
 * bar to the top and takes the keyboard focus. From then on the page itself receives the keys and
 * passes paging keys on to the scroll bar as posted events.
 */
#include "screens/memory/memorylicensespage.h"

#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "widgets/formwidgets.h"
#include "widgets/pagedtextview.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The # selector matches the object name given in setupUi, so renaming the text view there loses
// its border and white background.
const char* const PAGE_STYLE_SHEET =
    "* { background-color: #dadee0; }\n"
    "QLabel { font-size: 14px; }\n"
    "#plainTextEditLicenses { border: 1px solid black; background-color: white; }\n"
    "QScrollBar:vertical { width: 15px; background: white; border: none; border-left: 1px solid black; "
    "margin: 0px; }\n"
    "QScrollBar::handle:vertical { background: black; min-height: 30px; border-top: 1px solid black; "
    "border-bottom: 1px solid black; }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { width: 0px; height: 0px; border: none; }\n"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: white; }\n"
    "QScrollBar:horizontal, QScrollBar::handle:horizontal, QScrollBar::add-line:horizontal, "
    "QScrollBar::sub-line:horizontal { width: 0px; height: 0px; border: none; }\n";

QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryLicensesPage", text);
}

} // namespace

const QString MemoryLicensesPage::LICENSES_FILE = QStringLiteral("/usr/share/nivra/licenses.txt");

// Holds plain pointers only: the widgets are children of the page's widget tree, and Qt deletes
// them with it.
struct MemoryLicensesPage::Form
{
    QLabel* labelLicenses = nullptr;
    PagedTextView* plainTextEditLicenses = nullptr;

    void setupUi(QWidget* page)
    {
        QFont font(QStringLiteral("Tahoma"));
        font.setBold(true);
        QFrame* frame =
            setUpMainFramePage(page, QStringLiteral("MemoryLicensesPage"), QSize(480, 213), font, PAGE_STYLE_SHEET);
        // The frame fills the page to its edges, left to right in every language.
        frame->setObjectName(QStringLiteral("frameLicenses"));
        page->setLayoutDirection(Qt::LeftToRight);
        page->layout()->setContentsMargins(0, 0, 0, 0);
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* column = new QVBoxLayout(frame);
        column->setObjectName(QStringLiteral("verticalLayout_2"));
        column->setSpacing(2);
        column->setContentsMargins(8, 15, 6, 6);
        labelLicenses = namedLabel(frame, QStringLiteral("labelLicenses"));
        // Read-only, with no undo and no title, by its kind.
        plainTextEditLicenses = new PagedTextView(frame);
        plainTextEditLicenses->setObjectName(QStringLiteral("plainTextEditLicenses"));
        // The view must not take the focus, or Up and Down would go to it instead of to the page's
        // keyPressEvent.
        plainTextEditLicenses->setFocusPolicy(Qt::NoFocus);
        column->addWidget(labelLicenses);
        column->addWidget(plainTextEditLicenses);
    }
};

MemoryLicensesPage::MemoryLicensesPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    m_form->labelLicenses->setText(formText("Licenses"));
}

MemoryLicensesPage::~MemoryLicensesPage() = default;

void MemoryLicensesPage::ensureLicensesAreLoaded()
{
    if (m_licenses.isEmpty()) {
        m_licenses.clear();
        QFile file(nivra::sysPath(LICENSES_FILE));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // Converting line ends can only shrink the text, so the file size is room enough for
            // all of it; squeeze gives back what is left over.
            m_licenses.reserve(int(file.size()));
            int lines = 0;
            while (!file.atEnd()) {
                QByteArray line = file.readLine();
                // The file may come from any system: its line ends too.
                if (line.endsWith("\r\n"))
                    line.remove(line.size() - 2, 1);
                // Kept as UTF-8, whatever the locale the program runs in.
                m_licenses += line;
                ++lines;
            }
            m_licenses.squeeze();
            NLOG_INFO(nivra::loggers::VANTEL, "Loaded " << lines << " lines of license "
                                                        << "text from file " << LICENSES_FILE);
        } else {
            // m_licenses is still empty here, so the view is given an empty text below.
            NLOG_ERROR(nivra::loggers::VANTEL, "Could not load licenses from file " << LICENSES_FILE);
        }
    }
    // Done on every call, also when the text was kept from an earlier load.
    m_form->plainTextEditLicenses->setPlainText(m_licenses);
}

void MemoryLicensesPage::postToScrollBar(int key)
{
    // The event queue takes ownership of the heap-allocated event and deletes it after delivery.
    // The key takes effect only once control is back in the event loop.
    QCoreApplication::postEvent(m_form->plainTextEditLicenses->verticalScrollBar(),
                                new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
}

void MemoryLicensesPage::keyPressEvent(QKeyEvent* event)
{
    if (!event)
        return;
    // One arrow press moves by a whole page, because the scroll bar gets the page key in place of
    // the arrow.
    if (event->key() == Qt::Key_Up) {
        postToScrollBar(Qt::Key_PageUp);
        event->accept();
    } else if (event->key() == Qt::Key_Down) {
        postToScrollBar(Qt::Key_PageDown);
        event->accept();
    } else {
        // The base class ignores keys it has no use for, so they can travel on to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }
}

void MemoryLicensesPage::showEvent(QShowEvent*)
{
    // The text goes in before Home is posted, so the jump to the top applies to the text now
    // shown.
    ensureLicensesAreLoaded();
    postToScrollBar(Qt::Key_Home);
    setFocus(Qt::OtherFocusReason);
}

void MemoryLicensesPage::changeEvent(QEvent* event)
{
    // Only the title is translated; the licence text stays as it was loaded.
    if (event && event->type() == QEvent::LanguageChange) {
        m_form->labelLicenses->setText(formText("Licenses"));
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
