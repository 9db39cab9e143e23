// The screenshot list on files below a fresh root: which files are listed
// and how they are named, the current entry across rebuilds, the preview,
// and the deletions under the device lock of a recording host, granted or
// refused, with their log lines and beeps.
#include "nivra/common.h"
#include "screens/memory/memoryscreenshotlistpage.h"
#include "support/guiapplication.h"
#include "support/idlestovik.h"
#include "support/logcapture.h"
#include "support/qtprinters.h"
#include "support/recordingviewhost.h"
#include "support/temproot.h"
#include "views/infomessageids.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using nivra_ui::InfoMessageIds;
using nivra_ui::MemoryScreenshotListPage;

// Stands in for the USB service and only counts: a copy request raises `copies` and nothing is
// written, so a test can tell one request from none or two.
class CountingStovik : public nivra_test::IdleStovik
{
public:
    void copyAllScreens() override { ++copies; }

    int copies = 0;
};

// Encodes one plain colour, so a single pixel is enough to tell which file a preview came from.
// The format is named in the save because a buffer has no file suffix to take it from.
QByteArray png(const QColor& colour)
{
    QImage image(480, 272, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

class MemoryScreenshotListPageTest : public ::testing::Test
{
protected:
    // The page comes last: widgets need the application object, and the host already carries its
    // service when the page receives it. The empty device file gives the buzzer's records a known
    // start, from which doubleBeeps() counts.
    void SetUp() override
    {
        nivra_test::ensureGuiApplication();
        root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
        host.stovik = &stovik;
        page.reset(new MemoryScreenshotListPage(host));
    }

    // Unless told otherwise each file holds a valid picture, even "notes.txt". What keeps such a
    // file out of the list is therefore its name and not its content.
    void write(const QString& name, const QByteArray& content = png(Qt::gray)) const
    {
        root.writeFile(nivra::Common::SCREENSHOT_DIR + name, content);
    }
    // Callers append bare file names to this path, so SCREENSHOT_DIR has to end with a separator.
    QString directory() const { return root(nivra::Common::SCREENSHOT_DIR); }
    // Reads the disk and not the page, sorted by name, so that lists written in that order can be
    // compared directly. Directories are left out.
    QStringList files() const { return QDir(directory()).entryList(QDir::Files, QDir::Name); }
    QListWidget* list() const { return page->findChild<QListWidget*>(QStringLiteral("listScreens")); }
    QLabel* preview() const { return page->findChild<QLabel*>(QStringLiteral("labelScreenPreview")); }
    QStringList shown() const
    {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row)
            texts << list()->item(row)->text();
        return texts;
    }
    QString current() const { return list()->currentItem() ? list()->currentItem()->text() : QString(); }
    void select(const char* text)
    {
        // Matches the shown text, so "a" stands for screenshot-a.PNG. Without a match value(0)
        // yields a null pointer, which leaves no entry current.
        list()->setCurrentItem(list()->findItems(QString::fromLatin1(text), Qt::MatchExactly).value(0));
    }
    // The preview's colour in its middle; invalid while it shows nothing.
    QColor previewColour() const
    {
        const QImage image = preview()->pixmap(Qt::ReturnByValue).toImage();
        if (image.isNull())
            return QColor();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    // The buzzer's device records a start for its set-up tone and for each
    // tone of a melody.
    int doubleBeeps() const { return root.readFile(QStringLiteral("/dev/mldalm")).count("40016d01 01") / 3; }
    // Waits until the window is really exposed, since an unforced updateScreenList(false) reads
    // the directory only for a visible page.
    void show()
    {
        page->resize(480, 213);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    nivra_test::TempRoot root;
    nivra_test::RecordingViewHost host;
    CountingStovik stovik;
    // Declared last and so destroyed first, while the host and the service it was given still
    // exist.
    std::unique_ptr<MemoryScreenshotListPage> page;
};

TEST_F(MemoryScreenshotListPageTest, ListsPngFilesInAnyCaseByNameWithTheMarkersDropped)
{
    // No directory yet: nothing to list, nothing to offer.
    page->updateScreenList(true);
    EXPECT_FALSE(page->hasScreenshots());
    EXPECT_EQ(nullptr, list()->currentItem());
    EXPECT_FALSE(previewColour().isValid());

    // Each name tries one rule: a suffix in capitals, a doubled suffix, a prefix with a capital, a
    // foreign suffix, and ".png" that is not at the end.
    for (const char* name : {"screenshot-2016-02-29_154448.png", "screenshot-a.PNG", "b.png", "x.png.png",
                             "Screenshot-C.png", "notes.txt", "screenshot-d.png.txt"})
        write(QString::fromLatin1(name));
    // A directory and a symbolic link, both with a fitting name, must stay out of the list too.
    ASSERT_TRUE(QDir(directory()).mkdir(QStringLiteral("folder.png")));
    ASSERT_TRUE(QFile::link(directory() + "b.png", directory() + "link.png"));

    // Hidden, only a forced rebuild reads the directory.
    page->updateScreenList(false);
    EXPECT_FALSE(page->hasScreenshots());
    page->updateScreenList(true);
    EXPECT_TRUE(page->hasScreenshots());
    // Sorted by the file names, upper case first; the markers go only
    // where they are spelt so.
    EXPECT_EQ(QStringList({"Screenshot-C", "b", "2016-02-29_154448", "a", "x"}), shown());
    // The full path travels in the user role, because the shown text has lost parts of the name
    // and cannot lead back to the file.
    QStringList paths;
    for (int row = 0; row < list()->count(); ++row)
        paths << list()->item(row)->data(Qt::UserRole).toString();
    EXPECT_EQ(QStringList({directory() + "Screenshot-C.png", directory() + "b.png",
                           directory() + "screenshot-2016-02-29_154448.png", directory() + "screenshot-a.PNG",
                           directory() + "x.png.png"}),
              paths);
    // With no entry current before the rebuild, the first one becomes current.
    EXPECT_EQ(QStringLiteral("Screenshot-C"), current());

    // The current entry stays by its file, wherever new ones come in.
    select("x");
    // "a0.png" sorts between "Screenshot-C.png" and "b.png" and moves "x" from row 4 to row 5.
    // Keeping the row number instead of the file would make "a" current.
    write(QStringLiteral("a0.png"));
    page->updateScreenList(true);
    EXPECT_EQ(6, list()->count());
    EXPECT_EQ(QStringLiteral("x"), current());
    // Once the current file itself is gone, the choice falls back to the first entry.
    ASSERT_TRUE(QFile::remove(directory() + "x.png.png"));
    page->updateScreenList(true);
    EXPECT_EQ(QStringLiteral("Screenshot-C"), current());
}

TEST_F(MemoryScreenshotListPageTest, PreviewFollowsTheCurrentFileInHalfTheScreensSize)
{
    write(QStringLiteral("screenshot-1.png"), png(Qt::red));
    write(QStringLiteral("screenshot-2.png"), png(Qt::blue));
    // Listed for its name although it cannot be decoded; selecting it must clear the picture shown
    // before.
    write(QStringLiteral("screenshot-3.png"), QByteArray("not a picture"));
    show();
    page->updateScreenList(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(QColor(Qt::red), previewColour());
    // Half of 480 x 272 in each direction.
    EXPECT_EQ(QSize(240, 136), preview()->size());

    // No events are processed between selecting and checking, so the preview has to change within
    // the selection itself.
    select("2");
    EXPECT_EQ(QColor(Qt::blue), previewColour());
    select("3");
    EXPECT_FALSE(previewColour().isValid());

    // A language change keeps the title and empties the preview until the
    // current entry changes.
    select("1");
    // Asserted first, since an empty preview after the event proves something only if a picture
    // was there before it.
    ASSERT_EQ(QColor(Qt::red), previewColour());
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page.get(), &change);
    EXPECT_FALSE(previewColour().isValid());
    EXPECT_EQ("Saved screenshots", page->findChild<QLabel*>(QStringLiteral("labelScreenListTitle"))->text());
    select("2");
    EXPECT_EQ(QColor(Qt::blue), previewColour());
}

TEST_F(MemoryScreenshotListPageTest, DeletionsAskTakeTheLockAndReleaseIt)
{
    // Per kind: the holder, the line of a refused lock, of a refused
    // release, and what is left after a granted lock.
    const struct
    {
        const char* holder;
        const char* lockRefused;
        const char* unlockRefused;
        // `left` is the directory and `shown` the list. They differ by notes.txt, which is never
        // listed: deleting one entry spares it, deleting all takes it along.
        QStringList left;
        QStringList shown;
    } kinds[] = {
        {"UI: Delete Selected Screenshot",
         "Failed to lock device for deleting selected screenshot",
         "Failed to unlock device after deleting selected screenshot",
         {"b.png", "notes.txt"},
         {"b"}},
        {"UI: Delete All Screenshots",
         "Failed to lock device for deleting all screenshots",
         "Failed to unlock device after deleting all screenshots",
         {},
         {}},
    };
    const QStringList untouched = {"b.png", "notes.txt", "screenshot-a.PNG"};
    const struct
    {
        // In "declined" the lock would be granted, so only the answer to the question can be what
        // stops the deletion.
        const char* what;
        bool confirmed;
        bool lockGranted;
        bool unlockGranted;
    } cases[] = {
        {"declined", false, true, true},
        {"granted", true, true, true},
        {"refused", true, false, true},
        {"not released", true, true, false},
    };
    show();
    for (bool all : {false, true}) {
        const auto& kind = kinds[all ? 1 : 0];
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(all ? "all, " : "one, ") + c.what);
            // Each case starts from the same three files, as a granted deletion before it has
            // removed some or all of them.
            QDir(directory()).removeRecursively();
            for (const char* name : {"screenshot-a.PNG", "b.png", "notes.txt"})
                write(QString::fromLatin1(name));
            page->updateScreenList(true);
            // "a" is the second row, after "b", so deleting the first entry instead of the
            // selected one would show.
            select("a");
            host.execMessages.clear();
            host.lockRequests.clear();
            host.messageAnswer = c.confirmed;
            host.lockAnswer = c.lockGranted;
            host.unlockAnswer = c.unlockGranted;
            // The device file keeps growing over the cases, so only the difference counts.
            const int beepsBefore = doubleBeeps();
            nivra_test::LogCapture log;

            if (all)
                page->deleteAllScreens();
            else
                page->deleteSelectedScreen();

            // The question comes in every case, even when the lock is refused later. The assertion
            // also protects the first() below from an empty list.
            ASSERT_EQ(1, host.execMessages.size());
            EXPECT_EQ(all ? int(InfoMessageIds::MESSAGE_DELETE_ALL_SCREENSHOTS)
                          : int(InfoMessageIds::MESSAGE_DELETE_SELECTED_SCREENSHOT),
                      host.execMessages.first().id);
            // A refused release does not undo anything: the files are gone in "not released" just
            // as in "granted".
            const bool deleted = c.confirmed && c.lockGranted;
            EXPECT_EQ(deleted ? kind.left : untouched, files());
            EXPECT_EQ(deleted ? kind.shown : QStringList({"b", "a"}), shown());
            EXPECT_EQ(!shown().isEmpty(), page->hasScreenshots());
            // Only a refused lock beeps; a refused release is just logged, as an error instead of
            // a warning.
            EXPECT_EQ(c.confirmed && !c.lockGranted ? 1 : 0, doubleBeeps() - beepsBefore);
            const QString logger = QStringLiteral("memory_screen_logger");
            EXPECT_EQ(c.confirmed && !c.lockGranted ? 1 : 0,
                      log.count(logger, QStringLiteral("WARN"), QString::fromLatin1(kind.lockRefused)))
                << log.dump();
            EXPECT_EQ(deleted && !c.unlockGranted ? 1 : 0,
                      log.count(logger, QStringLiteral("ERROR"), QString::fromLatin1(kind.unlockRefused)))
                << log.dump();

            // A lock, and a release only after a granted lock, for the
            // same holder, zero-padded, without the lock screen.
            const int expectedRequests = !c.confirmed ? 0 : c.lockGranted ? 2 : 1;
            // None for "declined", one for "refused", two for the other cases. Asserted because
            // the loop below indexes the list.
            ASSERT_EQ(expectedRequests, host.lockRequests.size());
            const int length = int(std::strlen(kind.holder));
            for (int index = 0; index < expectedRequests; ++index) {
                const ipc::LOCK_DEVICE& sent = host.lockRequests[index];
                // Compares the whole field, so every byte after the text must be zero and not just
                // the first one.
                EXPECT_EQ(QByteArray(kind.holder) + QByteArray(ipc::LOCK_DEVICE::HOLDER_SIZE - length, '\0'),
                          QByteArray(sent.holder, ipc::LOCK_DEVICE::HOLDER_SIZE));
                EXPECT_EQ(index == 0 ? 1 : 0, sent.lock);
                EXPECT_EQ(0, sent.queryOnly);
                EXPECT_EQ(ipc::LOCK_TYPE_WITHOUT_SCREEN, sent.type);
            }
            if (expectedRequests > 0) {
                EXPECT_EQ(0, host.lockRequests.first().result);
            }
        }
    }
}

TEST_F(MemoryScreenshotListPageTest, CopyAllAsksTheUsbServiceWhateverIsListed)
{
    // The list was never filled and the directory does not exist, yet the request goes out.
    page->copyAllScreensToUsb();
    EXPECT_EQ(1, stovik.copies);
    // Without the service nothing is asked and nothing breaks.
    host.stovik = nullptr;
    // The count stays at one only if the page takes the service from the host at each call instead
    // of keeping the pointer from its construction.
    page->copyAllScreensToUsb();
    EXPECT_EQ(1, stovik.copies);
}

} // namespace
