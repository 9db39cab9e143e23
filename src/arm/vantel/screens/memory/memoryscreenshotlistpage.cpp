/*
 * Fills a list widget from the screenshot directory, previews the picture of the current entry and
 * deletes files while holding the device lock. updateScreenList() rebuilds the entries and stores
 * each file's absolute path under Qt::UserRole; currentPath() reads it back for the preview and
 * for the deletion of one file. A change of the current entry refreshes the preview through the
 * signal connected in the constructor. Both delete methods describe their case in a Deletion
 * record and leave the sequence to deleteUnderLock().
 */
#include "screens/memory/memoryscreenshotlistpage.h"

#include "ipc/lockdevice.h"
#include "melody/melody.h"
#include "nivra/common.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "system/systemfilehandler.h"
#include "views/infomessageids.h"
#include "views/stovikrequests.h"
#include "views/viewhost.h"
#include "widgets/formwidgets.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QPixmap>
#include <QSize>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cstring>

namespace nivra_ui {

namespace {

// The preview's limit of 240 by 136 stands here and again in setupUi(), so a new size has to go
// into both.
const char* const PAGE_STYLE_SHEET = "QLabel {\n    font-size: 12px;\n    font-weight: normal;\n}\n\n"
                                     "#frameScreens {\n\tmin-width: 225px;\n\tmax-width: 225px;\n}\n\n"
                                     "#labelScreenPreview {\n    max-width: 240px;\n    max-height: 136px;\n}\n\n"
                                     "#labelScreenListTitle {\n\tfont-size: 14px;\n    font-weight: bold;\n}";

QString formText(const char* text)
{
    // The context is passed as text because neither this free function nor Form has a tr() of its
    // own. Where no translation is found, translate() returns the source text.
    return QCoreApplication::translate("MemoryScreenshotListPage", text);
}

// What the list shows of a file name: the date and time the main window
// put between its prefix and extension.
QString shownName(QString name)
{
    // remove() minds case, so ".PNG" is taken off separately: "screenshot-A.PNG" is shown as "A".
    // The name is a copy, and two files may end up with the same shown text, which is why entries
    // are told apart by path.
    return name.remove(QStringLiteral("screenshot-"))
        .remove(QStringLiteral(".PNG"))
        .remove(nivra::Common::SCREENSHOT_EXTENSION);
}

} // namespace

// Both callers fill this by position in braces, so the order of the fields matters. The texts are
// string literals that the record doesn't own.
struct MemoryScreenshotListPage::Deletion
{
    int message;
    const char* holder;
    const char* lockRefused;
    const char* unlockRefused;
    bool all;
};

// The widgets belong to their Qt parents; destroying a Form deletes none of them. The pointers are
// null until setupUi() has run.
struct MemoryScreenshotListPage::Form
{
    QLabel* labelScreenListTitle = nullptr;
    SelectionList* listScreens = nullptr;
    QLabel* labelScreenPreview = nullptr;

    void setupUi(QWidget* page)
    {
        setUpPage(page, QStringLiteral("MemoryScreenshotListPage"), QSize(480, 213), PAGE_STYLE_SHEET);
        QFrame* framePage = namedFrame(page, QStringLiteral("framePage"));
        framePage->setLineWidth(0);
        holdPage(page, framePage, QStringLiteral("framePage"));

        auto* row = new QHBoxLayout(framePage);
        row->setObjectName(QStringLiteral("horizontalLayout"));
        row->setSpacing(5);
        // The style's margins would leave the preview less than half the
        // screen's width and squeeze the picture.
        row->setContentsMargins(5, 5, 5, 5);
        row->addWidget(storedItemsListFrame(framePage, QStringLiteral("frameScreens"), labelScreenListTitle,
                                            QStringLiteral("labelScreenListTitle"), listScreens,
                                            QStringLiteral("listScreens")));

        QFrame* details = namedFrame(framePage, QStringLiteral("frameSelectedScreenDetails"));
        details->setLineWidth(0);
        auto* detailsLayout = new QVBoxLayout(details);
        detailsLayout->setObjectName(QStringLiteral("verticalLayout_12"));
        detailsLayout->setSpacing(5);
        detailsLayout->setContentsMargins(0, 0, 0, 0);
        labelScreenPreview = namedLabel(details, QStringLiteral("labelScreenPreview"));
        // The picture is stretched to the label's size without keeping its proportions.
        labelScreenPreview->setScaledContents(true);
        labelScreenPreview->setAlignment(Qt::AlignCenter);
        labelScreenPreview->setMaximumSize(240, 136);
        // This spacer and its twin below the label share the spare height, which keeps the preview
        // centred vertically.
        detailsLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        detailsLayout->addWidget(labelScreenPreview);
        detailsLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        row->addWidget(details);
    }

    void retranslateUi() { labelScreenListTitle->setText(formText("Saved screenshots")); }
};

MemoryScreenshotListPage::MemoryScreenshotListPage(ViewHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_form(new Form)
{
    // setupUi() has to come first, as the next two steps use the widgets it makes. The list stays
    // empty until updateScreenList() is called.
    m_form->setupUi(this);
    m_form->retranslateUi();
    connect(m_form->listScreens, &QListWidget::currentItemChanged, this,
            &MemoryScreenshotListPage::updateScreenListSelectionInfo);
}

// Defined here, where Form is complete: the unique_ptr can't delete the type that the header only
// declares.
MemoryScreenshotListPage::~MemoryScreenshotListPage() = default;

bool MemoryScreenshotListPage::hasScreenshots() const
{
    return m_form->listScreens->count() > 0;
}

QString MemoryScreenshotListPage::currentPath() const
{
    const QListWidgetItem* item = m_form->listScreens->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void MemoryScreenshotListPage::updateScreenList(bool force)
{
    SelectionList* list = m_form->listScreens;
    // isVisible() is also false while a parent is hidden, so an unforced call then leaves the old
    // entries in place.
    if (!force && !list->isVisible())
        return;
    // Read before clear() destroys the entry that holds it.
    const QString current = currentPath();
    // Name filters ignore case, so files saved elsewhere as ".PNG" count too.
    const QDir directory(nivra::sysPath(nivra::Common::SCREENSHOT_DIR),
                         QStringLiteral("*%1").arg(nivra::Common::SCREENSHOT_EXTENSION), QDir::Name,
                         QDir::Files | QDir::NoSymLinks);
    const QStringList names = directory.entryList();
    list->clear();
    // updateScreenListSelectionInfo() leaves the picture alone when there is no current entry, so
    // it is blanked here. Otherwise the picture of the last deleted file would stay.
    m_form->labelScreenPreview->setPixmap(QPixmap());
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(shownName(name), list);
        item->setData(Qt::UserRole, directory.absoluteFilePath(name));
    }
    reselectAndFocus(list, current);
}

void MemoryScreenshotListPage::updateScreenListSelectionInfo()
{
    const QString path = currentPath();
    if (path.isEmpty())
        return;
    // An unreadable file leaves an empty preview.
    m_form->labelScreenPreview->setPixmap(QPixmap(path));
}

void MemoryScreenshotListPage::deleteSelectedScreen()
{
    // No path is passed: deleteUnderLock() takes the current entry's once the user has agreed and
    // the lock is held.
    deleteUnderLock({InfoMessageIds::MESSAGE_DELETE_SELECTED_SCREENSHOT, "UI: Delete Selected Screenshot",
                     "Failed to lock device for deleting selected screenshot",
                     "Failed to unlock device after deleting selected screenshot", false});
}

void MemoryScreenshotListPage::deleteAllScreens()
{
    deleteUnderLock({InfoMessageIds::MESSAGE_DELETE_ALL_SCREENSHOTS, "UI: Delete All Screenshots",
                     "Failed to lock device for deleting all screenshots",
                     "Failed to unlock device after deleting all screenshots", true});
}

void MemoryScreenshotListPage::deleteUnderLock(const Deletion& deletion)
{
    // Asked before locking, so the device isn't held while the question waits for an answer.
    if (!m_host.execMessage(deletion.message))
        return;
    // The PC transfer and the USB stick copy work on the same directory:
    // while this page holds the lock they are refused.
    ipc::LOCK_DEVICE record;
    // strncpy() writes no terminator when the text fills its limit; the zeroed byte after it ends
    // the string.
    std::memset(&record, 0, sizeof(record));
    std::strncpy(record.holder, deletion.holder, ipc::LOCK_DEVICE::HOLDER_SIZE - 1);
    record.lock = 1;
    record.type = ipc::LOCK_TYPE_WITHOUT_SCREEN;
    // Without the lock nothing is deleted, and there is nothing to release.
    if (!m_host.lockDevice(record)) {
        NLOG_WARN(nivra::loggers::MEMORY_SCREEN, deletion.lockRefused);
        melody::Melody().playDoubleBeep();
        return;
    }
    // This branch works on the directory itself, not on the list's entries.
    if (deletion.all)
        nivra_system::SystemFileHandler::deleteDirectoryFiles(nivra::sysPath(nivra::Common::SCREENSHOT_DIR));
    else
        nivra_system::SystemFileHandler::removeFile(currentPath());
    // Forced: the lock screen may already cover the page, and a list left
    // as it was would offer files that are gone.
    updateScreenList(true);
    // The release sends the same record, with holder and type unchanged. The files are gone by
    // now, so a failure can only be logged.
    record.lock = 0;
    if (!m_host.lockDevice(record))
        NLOG_ERROR(nivra::loggers::MEMORY_SCREEN, deletion.unlockRefused);
}

void MemoryScreenshotListPage::copyAllScreensToUsb()
{
    if (StovikRequests* stovik = m_host.stovikRequests())
        stovik->copyAllScreens();
}

void MemoryScreenshotListPage::changeEvent(QEvent* event)
{
    // The entries carry no translated text and stay. The preview returns with the next call of
    // updateScreenListSelectionInfo().
    if (event->type() == QEvent::LanguageChange) {
        m_form->retranslateUi();
        // clear(), not an empty text: the label has no text beside its
        // picture, so setting one would change nothing.
        m_form->labelScreenPreview->clear();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
