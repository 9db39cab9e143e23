// The version table and the licence texts on files below a fresh root:
// the records' order, shown versions and the header's fallbacks; the
// licence file's line ends, its one load, the retry after a failure and
// Up and Down paging the text.
#include "page-widgets/memorylicensespage.h"
#include "page-widgets/memoryversioninfopage.h"
#include "support/guiapplication.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using nivra_ui::MemoryLicensesPage;
using nivra_ui::MemoryVersionInfoPage;

// Checks two pages against files written below a temporary root: the version table and the licence
// text. The version page is filled while it is constructed, so those tests write their records
// first and build the page afterwards. The licence page is built in SetUp over an empty root and
// gets its text later, when asked or when shown, which lets a test put the file there in between.
// Labels and the text field are looked up by object name, so these names must match the forms.
class MemoryInfoPagesTest : public ::testing::Test
{
protected:
    void SetUp() override { nivra_test::ensureGuiApplication(); }

    // The component becomes the file name and the lines the content. The two may differ in case,
    // as with Meltra and meltra below: the name decides the order, the first line is what the
    // table shows.
    void writeRecord(const char* component, const QByteArray& lines) const
    {
        root.writeFile(QStringLiteral("/var/lib/nivra/versions/%1.info").arg(QLatin1String(component)), lines);
    }
    static QString text(const QWidget& page, const char* name)
    {
        return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // The table's rows, top to bottom, as "module|version|date".
    static QStringList rows(const MemoryVersionInfoPage& page)
    {
        QStringList result;
        QLayout* table = page.findChild<QFrame*>(QStringLiteral("frameVersions"))->layout();
        // Each layout item must hold a widget of its own, one per row. A spacer or a nested layout
        // would make widget() return null here.
        for (int index = 0; index < table->count(); ++index) {
            QStringList cells;
            // findChildren follows the order in which the labels became children of the row, so
            // the cells come out as module, version, date only while the row creates them in that
            // order.
            for (QLabel* label : table->itemAt(index)->widget()->findChildren<QLabel*>())
                cells << label->text();
            result << cells.join(QLatin1Char('|'));
        }
        return result;
    }

    nivra_test::TempRoot root;
};

TEST_F(MemoryInfoPagesTest, RowsFollowTheRecordNamesWhateverTheirCase)
{
    // The shown version loses what stands up to the first underscore: IMG_3.2 becomes 3.2 and
    // A_B_1.0 becomes B_1.0, while 2.1 has no underscore and stays whole.
    writeRecord("platform", "Platform\nIMG_3.2\n2026-11-30\nabc\n");
    writeRecord("vantel", "vantel\nA_B_1.0\n2026-12-01\n1111\n");
    // The capital tells the two orders apart: by character code M comes before b, yet the row is
    // expected between brisko and vantel.
    writeRecord("Meltra", "meltra\n2.1\n2026-12-02\n2222\n");
    writeRecord("brisko", "brisko\nX_0.9\n2026-12-03\n3333\n");
    // Too short to show: no row, nothing else disturbed.
    writeRecord("stovik", "stovik\n1.0\n2026-12-04\n");
    // A name without the .info ending must not be taken for a record.
    root.writeFile(QStringLiteral("/var/lib/nivra/versions/notes.txt"), "not a record\n");

    MemoryVersionInfoPage page;
    EXPECT_EQ(QStringLiteral("MemoryVersionInfoPage"), page.objectName());
    EXPECT_EQ(QStringLiteral("Platform"), text(page, "labelMainVersionTitle"));
    EXPECT_EQ(QStringLiteral("3.2"), text(page, "labelMainVersion"));
    EXPECT_EQ(QStringLiteral("2026-11-30"), text(page, "labelMainBuildDate"));
    // The platform record feeds the header alone and gets no row of its own.
    EXPECT_EQ(QStringList({"brisko|0.9|2026-12-03", "meltra|2.1|2026-12-02", "vantel|B_1.0|2026-12-01"}), rows(page));
    EXPECT_EQ(QStringLiteral("Module"), text(page, "labelModule"));
}

TEST_F(MemoryInfoPagesTest, PlatformHeaderFallsBackOrStaysEmpty)
{
    // A missing record and a short one differ: without a file the header shows its fallback texts,
    // while a record of three lines leaves all three labels empty.
    const struct
    {
        const char* platform; // null: no record
        const char* title;
        const char* version;
        const char* date;
    } cases[] = {
        {nullptr, "Firmware", "?.?", " "},
        {"Platform\nIMG_3.2\n2026-11-30\n", "", "", ""},
    };
    for (const auto& c : cases) {
        // A root for each case keeps the null case without a platform record, whatever the order
        // of the table.
        nivra_test::TempRoot caseRoot;
        if (c.platform)
            caseRoot.writeFile(QStringLiteral("/var/lib/nivra/versions/platform.info"), c.platform);
        caseRoot.writeFile(QStringLiteral("/var/lib/nivra/versions/vantel.info"), "vantel\n1.0\nd\nc\n");
        // Built only now, because nothing after the construction tells the page to read the
        // directory again.
        MemoryVersionInfoPage page;
        EXPECT_EQ(QString::fromLatin1(c.title), text(page, "labelMainVersionTitle")) << c.title;
        EXPECT_EQ(QString::fromLatin1(c.version), text(page, "labelMainVersion")) << c.title;
        EXPECT_EQ(QString::fromLatin1(c.date), text(page, "labelMainBuildDate")) << c.title;
        EXPECT_EQ(QStringList({"vantel|1.0|d"}), rows(page)) << c.title;
    }
    // No version directory at all: the column headers over an empty table.
    nivra_test::TempRoot emptyRoot;
    MemoryVersionInfoPage page;
    EXPECT_TRUE(rows(page).isEmpty());
}

class MemoryLicensesPageTest : public MemoryInfoPagesTest
{
protected:
    void SetUp() override
    {
        MemoryInfoPagesTest::SetUp();
        // Widgets need the application object, so the base SetUp has to run first.
        pagePointer.reset(new MemoryLicensesPage);
    }
    // The page goes here while the root, a member of the base fixture, still exists.
    void TearDown() override { pagePointer.reset(); }
    MemoryLicensesPage& page() const { return *pagePointer; }
    QString shown() const
    {
        return page().findChild<QPlainTextEdit*>(QStringLiteral("plainTextEditLicenses"))->toPlainText();
    }
    void writeLicenses(const QByteArray& content) const { root.writeFile(MemoryLicensesPage::LICENSES_FILE, content); }

    std::unique_ptr<MemoryLicensesPage> pagePointer;
};

TEST_F(MemoryLicensesPageTest, WindowsLineEndsAreDroppedAndUtf8KeptWhateverTheLocale)
{
    QByteArray content;
    for (int line = 1; line <= 41; ++line)
        content += "line " + QByteArray::number(line) + "\r\n";
    // The four bytes behind the escapes are two characters in UTF-8. Read as Latin-1 they would
    // turn into four, and the endsWith check below would fail. This line also has no line end, so
    // the text must not gain one.
    content += "Copyright \xc2\xa9 J\xc3\xb6rg";
    writeLicenses(content);

    nivra_test::LogCapture log;
    page().ensureLicensesAreLoaded();
    EXPECT_FALSE(shown().contains(QLatin1Char('\r')));
    EXPECT_TRUE(shown().startsWith(QStringLiteral("line 1\nline 2\n")));
    EXPECT_TRUE(shown().endsWith(QString::fromUtf8("Copyright \xc2\xa9 J\xc3\xb6rg")));
    // 42 is the 41 numbered lines plus the last one without a line end. The message names the path
    // as the device knows it, not the place below the temporary root.
    EXPECT_EQ(1, log.count(QStringLiteral("vantel_logger"), QStringLiteral("INFO"),
                           QStringLiteral("Loaded 42 lines of license text from file /usr/share/nivra/licenses.txt")))
        << log.dump();
}

TEST_F(MemoryLicensesPageTest, AFailedLoadIsRetriedAndASuccessfulOneKept)
{
    nivra_test::LogCapture log;
    // Nothing has been written yet, so this load fails. It must leave the page ready to try again.
    page().ensureLicensesAreLoaded();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(1, log.count(QStringLiteral("vantel_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Could not load licenses from file /usr/share/nivra/licenses.txt")))
        << log.dump();

    writeLicenses("first\n");
    page().ensureLicensesAreLoaded();
    EXPECT_EQ(QStringLiteral("first\n"), shown());

    // The changed file shows whether a third call reads again: the text has to stay at the first
    // content.
    writeLicenses("second\n");
    // The load before this one has logged its own success, which would otherwise satisfy the
    // search for "Loaded" below.
    log.clear();
    page().ensureLicensesAreLoaded();
    EXPECT_EQ(QStringLiteral("first\n"), shown());
    EXPECT_FALSE(log.contains("Loaded")) << log.dump();
}

TEST_F(MemoryLicensesPageTest, UpAndDownPageTheTextAndOtherKeysPassOn)
{
    QByteArray content;
    // 400 lines are far more than fit in a page 213 pixels high, so there is room to scroll by a
    // full page.
    for (int line = 0; line < 400; ++line)
        content += "licence line " + QByteArray::number(line) + "\n";
    writeLicenses(content);
    page().resize(480, 213);
    // No test code asks for the load here. Showing the page has to do it, or the scroll bar would
    // have no range and the assertion below would stop the test.
    page().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page()));
    QScrollBar* bar = page().findChild<QPlainTextEdit*>()->verticalScrollBar();
    QCoreApplication::processEvents();
    ASSERT_EQ(0, bar->value());
    ASSERT_GT(bar->maximum(), 0);

    // The event goes to the page itself and not to the text field, so the paging must come from
    // the page's own key handling. The returned flag tells whether the page kept the key or left
    // it for a parent.
    const auto press = [this](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&page(), &event);
        QCoreApplication::processEvents();
        return event.isAccepted();
    };
    // Up is taken even at the top, where there is nothing left to scroll.
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(0, bar->value());
    EXPECT_TRUE(press(Qt::Key_Down));
    // One press moves by exactly one page step, from 0 to pageStep().
    EXPECT_EQ(bar->pageStep(), bar->value());
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Return})
        EXPECT_FALSE(press(key)) << key;
    EXPECT_EQ(bar->pageStep(), bar->value());

    // Each showing starts at the top again.
    page().hide();
    // The bar still stood one page down when the page was hidden, so a value of 0 afterwards can
    // only come from the new showing.
    page().show();
    QCoreApplication::processEvents();
    EXPECT_EQ(0, bar->value());
}

} // namespace
