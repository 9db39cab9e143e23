// The version table and the licence texts on files below a fresh root:
// the records' order, shown versions and the header's fallbacks; the
// licence file's line ends, its one load, the retry after a failure and
// Up and Down paging the text. The information page's probe table from
// the probe and DSP configuration buffers, and what a language change
// empties until the host shows it again.
#include "model/measured.h"
#include "screens/memory/memoryinfoscreenpage.h"
#include "screens/memory/memorylicensespage.h"
#include "screens/memory/memoryversioninfopage.h"
#include "support/guiapplication.h"
#include "support/logcapture.h"
#include "support/qtprinters.h"
#include "support/temproot.h"
#include "views/guibuffers.h"
#include "widgets/pagedtextview.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using nivra_ui::MemoryLicensesPage;
using nivra_ui::MemoryVersionInfoPage;

// Base of the page fixtures below. The pages read fixed absolute paths, and the test writes its
// files to the same paths through `root`, which is new for each test, so no record is left over
// from an earlier one.
class MemoryInfoPagesTest : public ::testing::Test
{
protected:
    // Widgets need a running GUI application, so a derived SetUp() calls this one before it
    // creates its page.
    void SetUp() override { nivra_test::ensureGuiApplication(); }

    // A record is a small text file with one value per line: the name, the version, the date and a
    // fourth line that the table does not show but that has to be there.
    void writeRecord(const char* component, const QByteArray& lines) const
    {
        root.writeFile(QStringLiteral("/var/lib/nivra/versions/%1.info").arg(QLatin1String(component)), lines);
    }
    // The name has to exist on the page: the label is used without a check, so a wrong name
    // crashes the test instead of failing it.
    static QString text(const QWidget& page, const char* name)
    {
        return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // The table's rows, top to bottom, as "module|version|date".
    static QStringList rows(const MemoryVersionInfoPage& page)
    {
        QStringList result;
        QLayout* table = page.findChild<QFrame*>(QStringLiteral("frameVersions"))->layout();
        for (int index = 0; index < table->count(); ++index) {
            QStringList cells;
            // The cells come in the order in which findChildren() returns the labels, so the
            // expected strings depend on the order of the labels within a row.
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
    writeRecord("platform", "Platform\nIMG_3.2\n2026-11-30\nabc\n");
    // The version is shown from behind its first underscore: "A_B_1.0" becomes "B_1.0" and
    // "IMG_3.2" becomes "3.2", while "2.1" has none and stays whole.
    writeRecord("vantel", "vantel\nA_B_1.0\n2026-12-01\n1111\n");
    // The capital M is there for the sorting: in plain byte order "Meltra" would come before
    // "brisko", but the row is expected between brisko and vantel.
    writeRecord("Meltra", "meltra\n2.1\n2026-12-02\n2222\n");
    writeRecord("brisko", "brisko\nX_0.9\n2026-12-03\n3333\n");
    // Too short to show: no row, nothing else disturbed.
    writeRecord("stovik", "stovik\n1.0\n2026-12-04\n");
    // Only the .info files count as records, so this one must not add a row.
    root.writeFile(QStringLiteral("/var/lib/nivra/versions/notes.txt"), "not a record\n");

    MemoryVersionInfoPage page;
    EXPECT_EQ(QStringLiteral("MemoryVersionInfoPage"), page.objectName());
    EXPECT_EQ(QStringLiteral("Platform"), text(page, "labelMainVersionTitle"));
    EXPECT_EQ(QStringLiteral("3.2"), text(page, "labelMainVersion"));
    EXPECT_EQ(QStringLiteral("2026-11-30"), text(page, "labelMainBuildDate"));
    // The platform record fills the header and gets no row of its own.
    EXPECT_EQ(QStringList({"brisko|0.9|2026-12-03", "meltra|2.1|2026-12-02", "vantel|B_1.0|2026-12-01"}), rows(page));
    EXPECT_EQ(QStringLiteral("Module"), text(page, "labelModule"));
}

TEST_F(MemoryInfoPagesTest, PlatformHeaderFallsBackOrStaysEmpty)
{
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
        // Each case has its own root for as long as the loop body runs, so the platform record of
        // one case cannot reach another.
        nivra_test::TempRoot caseRoot;
        if (c.platform)
            caseRoot.writeFile(QStringLiteral("/var/lib/nivra/versions/platform.info"), c.platform);
        // A complete record beside the platform's shows that the table is filled whatever happens
        // to the header.
        caseRoot.writeFile(QStringLiteral("/var/lib/nivra/versions/vantel.info"), "vantel\n1.0\nd\nc\n");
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

// Creates a new page for each test, as the page remembers a successful load and would not read the
// file again.
class MemoryLicensesPageTest : public MemoryInfoPagesTest
{
protected:
    void SetUp() override
    {
        MemoryInfoPagesTest::SetUp();
        pagePointer.reset(new MemoryLicensesPage);
    }
    // The page goes here, while the root it reads from still exists.
    void TearDown() override { pagePointer.reset(); }
    MemoryLicensesPage& page() const { return *pagePointer; }
    QString shown() const
    {
        return page().findChild<nivra_ui::PagedTextView*>(QStringLiteral("plainTextEditLicenses"))->toPlainText();
    }
    void writeLicenses(const QByteArray& content) const { root.writeFile(MemoryLicensesPage::LICENSES_FILE, content); }

    std::unique_ptr<MemoryLicensesPage> pagePointer;
};

TEST_F(MemoryLicensesPageTest, WindowsLineEndsAreDroppedAndUtf8KeptWhateverTheLocale)
{
    QByteArray content;
    // 41 lines with Windows ends and one last line without any end make the 42 lines that the log
    // message reports.
    for (int line = 1; line <= 41; ++line)
        content += "line " + QByteArray::number(line) + "\r\n";
    content += "Copyright \xc2\xa9 J\xc3\xb6rg";
    writeLicenses(content);

    nivra_test::LogCapture log;
    page().ensureLicensesAreLoaded();
    EXPECT_FALSE(shown().contains(QLatin1Char('\r')));
    EXPECT_TRUE(shown().startsWith(QStringLiteral("line 1\nline 2\n")));
    EXPECT_TRUE(shown().endsWith(QString::fromUtf8("Copyright \xc2\xa9 J\xc3\xb6rg")));
    EXPECT_EQ(1, log.count(QStringLiteral("vantel_logger"), QStringLiteral("INFO"),
                           QStringLiteral("Loaded 42 lines of license text from file /usr/share/nivra/licenses.txt")))
        << log.dump();
}

TEST_F(MemoryLicensesPageTest, AFailedLoadIsRetriedAndASuccessfulOneKept)
{
    nivra_test::LogCapture log;
    // No file has been written yet, so this load fails: the text stays empty and one error is
    // logged.
    page().ensureLicensesAreLoaded();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(1, log.count(QStringLiteral("vantel_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Could not load licenses from file /usr/share/nivra/licenses.txt")))
        << log.dump();

    writeLicenses("first\n");
    // The failure was not remembered as a load, so the same call now reads the file.
    page().ensureLicensesAreLoaded();
    EXPECT_EQ(QStringLiteral("first\n"), shown());

    // The file changes after the successful load; the text must stay at "first", which shows that
    // the file is not read a second time.
    writeLicenses("second\n");
    // The load before this one logged "Loaded" too, so the log is emptied before checking that no
    // further load is reported.
    log.clear();
    page().ensureLicensesAreLoaded();
    EXPECT_EQ(QStringLiteral("first\n"), shown());
    EXPECT_FALSE(log.contains("Loaded")) << log.dump();
}

TEST_F(MemoryLicensesPageTest, UpAndDownPageTheTextAndOtherKeysPassOn)
{
    QByteArray content;
    // 400 lines are far more than the small page below can show, so the text has to scroll.
    for (int line = 0; line < 400; ++line)
        content += "licence line " + QByteArray::number(line) + "\n";
    writeLicenses(content);
    page().resize(480, 213);
    page().show();
    // The scroll bar's range and page step depend on the laid-out size, so the page has to be on
    // screen before they are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page()));
    QScrollBar* bar = page().findChild<nivra_ui::PagedTextView*>()->verticalScrollBar();
    QCoreApplication::processEvents();
    ASSERT_EQ(0, bar->value());
    ASSERT_GT(bar->maximum(), 0);

    // Sends the key to the page itself and not to the text view inside it. The result tells
    // whether the page took the key, since a widget's default handler marks an unused key as
    // ignored.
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
    EXPECT_EQ(bar->pageStep(), bar->value());
    // These keys are left for others to handle, and they must not move the text either.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Return})
        EXPECT_FALSE(press(key)) << key;
    EXPECT_EQ(bar->pageStep(), bar->value());

    // Each showing starts at the top again.
    page().hide();
    // The text was one page down when the page was hidden, so a value of 0 can only come from
    // showing it again.
    page().show();
    QCoreApplication::processEvents();
    EXPECT_EQ(0, bar->value());
}

// The page reads three singleton buffers. They are created and filled before the page, and the
// page is destroyed before them, so it never outlives the data it reads.
class MemoryInfoScreenPageTest : public MemoryInfoPagesTest
{
protected:
    void SetUp() override
    {
        MemoryInfoPagesTest::SetUp();
        // An earlier test of the process may have left other labels.
        model::Measured::setPhaseLabels(nivra_system::PHASE_LABELS_L123);
        nivra_ui::ProbeConfigBuffer::createInstance()->setData(kova::DEFAULT_DSP_PROBE_CONFIG);
        nivra_ui::DspConfigBuffer::createInstance()->setData(kova::DEFAULT_DSP_CONFIG);
        nivra_ui::BatteryStatusBuffer::createInstance()->setData(nivra_system::BATTERY_STATUS{});
        page.reset(new nivra_ui::MemoryInfoScreenPage);
    }
    void TearDown() override
    {
        // First the page, then the buffers, the reverse of SetUp().
        page.reset();
        nivra_ui::BatteryStatusBuffer::reset();
        nivra_ui::DspConfigBuffer::reset();
        nivra_ui::ProbeConfigBuffer::reset();
    }
    // Writes straight into the buffer's data and tells nobody. The page shows the change only
    // after setInstrumentIdentity() or, while it is visible, after a buffer's updated signal.
    static void setProbe(int entry, const char* model, float range, uint32_t serial)
    {
        kova::KOVA_DSP_PROBE& probe = nivra_ui::ProbeConfigBuffer::getInstance()->getData().probe[entry];
        // Cleared first, so that a short name leaves no rest of a longer one behind.
        std::memset(probe.model, 0, sizeof(probe.model));
        // Copies no more than the field holds, so a name that fills the field has no terminator.
        std::memcpy(probe.model, model, std::min(std::strlen(model), sizeof(probe.model)));
        probe.range = range;
        probe.serial = serial;
    }
    // The position is the input and the value is the probe entry which that input uses:
    // mapInputs(2, 1, 0) lets input 0 use entry 2, so the table's third row is marked L1. Like
    // setProbe(), it sends no signal.
    static void mapInputs(uint16_t first, uint16_t second, uint16_t third)
    {
        uint16_t* index = nivra_ui::DspConfigBuffer::getInstance()->getData().probeIndex;
        index[0] = first;
        index[1] = second;
        index[2] = third;
    }
    // The table's rows as "channel|model|range|serial".
    QStringList rows() const
    {
        QStringList result;
        QLayout* table = page->findChild<QFrame*>(QStringLiteral("frameCurrentSensor"))->layout();
        for (int index = 0; index < table->count(); ++index) {
            QWidget* row = table->itemAt(index)->widget();
            // A layout item without a widget, such as a spacer, is not a row of the table.
            if (!row)
                continue;
            QStringList cells;
            for (QLabel* label : row->findChildren<QLabel*>())
                cells << label->text();
            result << cells.join(QLatin1Char('|'));
        }
        return result;
    }

    std::unique_ptr<nivra_ui::MemoryInfoScreenPage> page;
};

TEST_F(MemoryInfoScreenPageTest, ProbeRowsFollowTheInputsThatUseThem)
{
    setProbe(0, "i430-Flex", 3000.0f, 56789);
    // An empty model name stands for a missing probe: the row says "Not Connected" with dashes for
    // range and serial number.
    setProbe(1, "", 0.0f, 0);
    setProbe(2, "TR2500", 0.5f, 12);
    const struct
    {
        // Read per input, while the expected rows are per probe entry. In the second case all
        // inputs use entry 0: row 1 shows the last of them, L3, and rows 2 and 3 fall back to L1.
        uint16_t inputs[3];
        QStringList expected;
    } cases[] = {
        {{2, 1, 0}, {"1 (L3)|i430-Flex|3000A|56789", "2 (L2)|Not Connected|-|-", "3 (L1)|TR2500|0.5A|12"}},
        // An entry used by several inputs shows the last; one used by none
        // shows input 0.
        {{0, 0, 0}, {"1 (L3)|i430-Flex|3000A|56789", "2 (L1)|Not Connected|-|-", "3 (L1)|TR2500|0.5A|12"}},
        // An index beyond the table's rows writes nothing.
        {{7, 1, 2}, {"1 (L1)|i430-Flex|3000A|56789", "2 (L2)|Not Connected|-|-", "3 (L3)|TR2500|0.5A|12"}},
    };
    for (const auto& c : cases) {
        mapInputs(c.inputs[0], c.inputs[1], c.inputs[2]);
        // The page is hidden here and no signal is sent, so this call is what makes it read the
        // probes and inputs again.
        page->setInstrumentIdentity(QStringLiteral("000012345"));
        EXPECT_EQ(c.expected, rows()) << c.inputs[0] << c.inputs[1] << c.inputs[2];
    }
    // The leading zeros are kept, as the serial number is handed over and shown as text.
    EXPECT_EQ(QStringLiteral("000012345"), text(*page, "valueSerialNumber"));
    EXPECT_EQ(QStringLiteral("TARVO 4719"), text(*page, "valueInstrumentModel"));
}

TEST_F(MemoryInfoScreenPageTest, AFullModelFieldIsReadWithinItsBytesAndHiddenPagesWait)
{
    mapInputs(0, 1, 2);
    // 32 letters and digits leave no room for a terminator, and the serial number is the largest
    // 32-bit value, which would show as -1 if it were treated as signed.
    setProbe(0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 100.0f, 4294967295u);
    page->setInstrumentIdentity(QStringLiteral("1"));
    ASSERT_EQ(3, rows().size());
    EXPECT_EQ(QStringLiteral("1 (L1)|ABCDEFGHIJKLMNOPQRSTUVWXYZ012345|100A|4294967295"), rows().at(0));

    // Hidden: a new configuration changes nothing until the page shows.
    setProbe(1, "i430", 6000.0f, 7);
    // setProbe() sends no signal, so the test sends it; the hidden page has to ignore it.
    emit nivra_ui::ProbeConfigBuffer::getInstance()->updated(ipc::IPC_MSG_NONE);
    EXPECT_EQ(QStringLiteral("2 (L2)|Not Connected|-|-"), rows().at(1));
    page->show();
    // The signal comes from the other buffer, yet the row shows the probe change made while the
    // page was hidden: the table is read from both buffers together.
    emit nivra_ui::DspConfigBuffer::getInstance()->updated(ipc::IPC_MSG_NONE);
    EXPECT_EQ(QStringLiteral("2 (L2)|i430|6000A|7"), rows().at(1));
}

TEST_F(MemoryInfoScreenPageTest, ALanguageChangeEmptiesTheIdentityUntilTheNextShowing)
{
    mapInputs(0, 1, 2);
    page->setInstrumentIdentity(QStringLiteral("047190001"));
    // Sent directly to the page, so the test needs no translation to be installed.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page.get(), &change);
    EXPECT_TRUE(text(*page, "valueSerialNumber").isEmpty());
    EXPECT_TRUE(text(*page, "valueInstrumentModel").isEmpty());
    // The fixed labels get their texts again, while the values are emptied, as the page does not
    // keep the identity.
    EXPECT_EQ(QStringLiteral("Serial Number: "), text(*page, "labelSerialNumber"));
    EXPECT_EQ(QStringLiteral("Time to empty: "), text(*page, "labelTime"));
    // The probe table still has its three rows, neither lost nor doubled.
    EXPECT_EQ(3, rows().size());

    // The host has to hand over the identity again to bring both values back.
    page->setInstrumentIdentity(QStringLiteral("047190001"));
    EXPECT_EQ(QStringLiteral("047190001"), text(*page, "valueSerialNumber"));
    EXPECT_EQ(QStringLiteral("TARVO 4719"), text(*page, "valueInstrumentModel"));
}

TEST_F(MemoryInfoScreenPageTest, BatteryBlockTellsStatusTimeAndValues)
{
    const struct
    {
        const char* name;
        // A missing battery wins over the other fields: the first case has 50 percent and 1 A, but
        // shows "No battery" and dashes for the current.
        uint8_t present;
        uint8_t external;
        int32_t capacity;
        // Positive while charging and negative while discharging. Half an ampere is shown in
        // milliamperes, -500000 as "-500 mA", while 1000000 and 0 are shown in amperes.
        int32_t microAmperes;
        // The cases use 0 for discharging, 1 for charging, 2 for full and 3 for suspended.
        int32_t chargeState;
        const char* status;
        const char* time; // null: no time line
        // Minutes are cut, not rounded: 5.32 Wh at 4 W take 79.8 minutes and show as "1h 19m",
        // 8.33 Wh take 124.95 minutes and show as "2h 4m". Charging with no current gives "> 24h"
        // instead of a division by zero, and a charge below the reserve gives "0m".
        const char* duration;
        const char* current;
    } cases[] = {
        {"no battery", 0, 1, 50, 1000000, 0, "No battery", nullptr, "", "\u2012.\u2012\u2012\u2012 A"},
        {"full", 1, 1, 100, 0, 2, "Full", nullptr, "", "0.000 A"},
        {"suspended", 1, 0, 50, -500000, 3, "Suspended", nullptr, "", "-500 mA"},
        // 5.32 Wh to fill at 4 W; 8.33 Wh above the reserve at 4 W.
        {"charging", 1, 1, 50, 1000000, 1, "Charging", "Time to full: ", "1h 19m", "1.000 A"},
        {"full on battery", 1, 0, 100, -1000000, 0, "Discharging", "Time to shutdown: ", "2h 4m", "-1.000 A"},
        {"charging without current", 1, 1, 50, 0, 1, "Charging", "Time to full: ", "> 24h", "0.000 A"},
        {"below the reserve", 1, 0, 5, -1000000, 0, "Discharging", "Time to shutdown: ", "0m", "-1.000 A"},
    };
    // A label counts as visible only while its page is shown, so the check of the time line needs
    // the page on screen.
    page->show();
    for (const auto& c : cases) {
        // A reference into the buffer: the assignments below change what the page will read, and
        // the signal after them makes it do so.
        nivra_system::BATTERY_STATUS& battery = nivra_ui::BatteryStatusBuffer::getInstance()->getData();
        // Everything back to zero first, so that no value of the case before is carried over.
        battery = nivra_system::BATTERY_STATUS{};
        battery.present = c.present;
        battery.onExternalPower = c.external;
        battery.capacityPercent = c.capacity;
        battery.current = c.microAmperes;
        // In microvolts, shown as "4.000 V". With a current of 1 A this gives the 4 W behind the
        // expected times.
        battery.voltage = 4000000;
        // In tenths of a degree, so 253 shows as 25.30.
        battery.temperature = 253;
        battery.chargeState = c.chargeState;
        emit nivra_ui::BatteryStatusBuffer::getInstance()->updated(ipc::IPC_MSG_NONE);
        EXPECT_EQ(QString::fromLatin1(c.status), text(*page, "valueStatus")) << c.name;
        EXPECT_EQ(c.time != nullptr, page->findChild<QLabel*>(QStringLiteral("valueTime"))->isVisible()) << c.name;
        if (c.time) {
            EXPECT_EQ(QString::fromLatin1(c.time), text(*page, "labelTime")) << c.name;
        }
        // The time's text is checked even where its line is hidden: it has to be empty and not
        // left over from the case before.
        EXPECT_EQ(QString::fromLatin1(c.duration), text(*page, "valueTime")) << c.name;
        EXPECT_EQ(QString::fromUtf8(c.current), text(*page, "valueCurrent")) << c.name;
    }
    EXPECT_EQ(QStringLiteral("4.000 V"), text(*page, "valueVoltage"));
    EXPECT_EQ(QString::fromUtf8("25.30 \u00b0C"), text(*page, "valueTemperature"));
    // The charge of the last case in the table, so a case added behind it changes the number
    // expected here.
    EXPECT_EQ(QStringLiteral("5 %"), text(*page, "valueCharging"));
}

} // namespace
