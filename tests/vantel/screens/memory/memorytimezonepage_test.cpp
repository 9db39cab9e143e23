// The time zone page driving a tzselect below a fresh root: the stand-in
// script of this folder for the menus, the answers it reads, the zone it
// prints becoming the "localtime" link and the configuration's time zone,
// refused names, and ending a script; once with the system's own script.
#include "nivra/common.h"
#include "screens/memory/memorytimezonepage.h"
#include "support/configstoringmeltra.h"
#include "support/guiapplication.h"
#include "support/logcapture.h"
#include "support/qtprinters.h"
#include "support/recordingviewhost.h"
#include "support/temproot.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cwchar>

namespace {

using nivra_ui::MemoryTimeZonePage;

class MemoryTimeZonePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nivra_test::ensureGuiApplication();
        // The "localtime" link is created in this directory, so it has to exist before a test
        // links a zone.
        ASSERT_TRUE(QDir().mkpath(root(nivra::Common::CONFIG_DIR)));
        ASSERT_TRUE(QDir().mkpath(control()));
        nivra_ui::InstrumentConfigBuffer::createInstance();
        // Language and currency are set on top of the defaults so that expectStored() can tell a
        // record built on the held configuration from one built on fresh defaults.
        held = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
        held.language = QLocale::German;
        held.currency = nivra_system::CURRENCY_CUSTOM;
        std::wcsncpy(held.timeZone, L"Etc/UTC", 64);
        nivra_ui::InstrumentConfigBuffer::getInstance()->setData(held);
        // The host gets its meltra before the page is constructed on it, so the page never sees a
        // host without one.
        host.meltra = &meltra;
        page = std::make_unique<MemoryTimeZonePage>(host);
        page->show();
    }
    void TearDown() override
    {
        // The page goes first, while the configuration buffer it was created with still exists.
        page.reset();
        nivra_ui::InstrumentConfigBuffer::reset();
    }

    // The stand-in script at the relocated tzselect, with zone files for
    // the zones it prints and the old zone linked.
    void installFakeScript()
    {
        // A failed ASSERT in this helper only returns from the helper, which is why the tests call
        // it inside ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/usr/bin"))));
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_TZSELECT), root(QStringLiteral("/usr/bin/tzselect"))));
        for (const char* zone : {"Europe/Berlin", "Atlantic/Reykjavik", "Etc/UTC", "America/New_York"})
            root.writeFile(QStringLiteral("/usr/share/zoneinfo/") + QLatin1String(zone), "TZif2");
        // The link starts at a zone that no test chooses, so both a replaced link and an untouched
        // one can be told from its target.
        ASSERT_TRUE(QFile::link(zoneFile("Etc/UTC"), localtime()));
    }
    QString control() const { return root(QStringLiteral("/tmp/tzfake")); }
    QString localtime() const { return root(nivra::Common::CONFIG_DIR + QStringLiteral("localtime")); }
    QString zoneFile(const char* zone) const { return root(QStringLiteral("/usr/share/zoneinfo/") + zone); }
    void touch(const char* name, const QByteArray& content = QByteArray()) const
    {
        QFile file(control() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A missing file and an empty one both give an empty array, so an empty result means that no
    // answer was recorded.
    QByteArray answers() const
    {
        QFile file(control() + QStringLiteral("/answers"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Gives 0 while the script has not written its process id, and alive() takes 0 as not running.
    qint64 scriptPid() const
    {
        QFile file(control() + QStringLiteral("/pid"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }
    // Signal 0 delivers nothing and only tests whether the process exists. The check for a
    // positive id matters because kill() takes 0 as the caller's whole process group. An ended
    // child that has not been waited for still counts as existing, so a false result also means
    // that it was reaped.
    static bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

    QListWidget* list() const { return page->findChild<QListWidget*>(QStringLiteral("listTimeZones")); }
    QStringList entries() const
    {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row)
            texts << list()->item(row)->text();
        return texts;
    }
    // Waits for a menu holding `text`, picks it and presses Enter.
    void choose(const QString& text, int timeoutMs = 10000)
    {
        // qWaitFor keeps the event loop running, which lets the script's output reach the list
        // between two checks. A failure here ends choose() only; the calling test goes on unless
        // it wraps the call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list()->findItems(text, Qt::MatchContains).isEmpty(); }, timeoutMs))
            << text.toStdString() << " not in " << entries().join(QLatin1Char('|')).toStdString();
        // The text may be just part of a row, and where several rows contain it the first one is
        // taken.
        list()->setCurrentItem(list()->findItems(text, Qt::MatchContains).value(0));
        QTest::keyClick(list(), Qt::Key_Return);
    }
    // The zone field as stored, and every other byte as it was.
    void expectStored(const wchar_t* zone)
    {
        // Exactly one record may have been sent: a second store fails here just as a missing one
        // does.
        ASSERT_EQ(1, meltra.configs.size());
        nivra_system::INSTRUMENT_CONFIG expected = held;
        std::memset(expected.timeZone, 0, sizeof expected.timeZone);
        std::wcsncpy(expected.timeZone, zone, 64);
        // Comparing the whole record also catches a change to a setting that has nothing to do
        // with the time zone.
        EXPECT_EQ(0, std::memcmp(&expected, &meltra.configs.first(), sizeof expected));
    }

    // Members are destroyed in reverse order, so the root outlives everything that works below it,
    // and the page, declared last, goes before the host and the meltra it was given.
    nivra_test::TempRoot root;
    nivra_test::RecordingViewHost host;
    nivra_test::ConfigStoringMeltra meltra;
    nivra_system::INSTRUMENT_CONFIG held;
    std::unique_ptr<MemoryTimeZonePage> page;
};

// Follows a country with several zones through all menus. Output that arrives in two pieces must
// still give whole rows, with the first row staying current while later ones are added.
TEST_F(MemoryTimeZonePageTest, TheScriptsMenusLeadToTheZoneThatIsLinkedAndStored)
{
    ASSERT_NO_FATAL_FAILURE(installFakeScript());
    // The flag has to be there before the script starts; the script then holds back the rest of
    // its first menu until "go" appears.
    touch("hold-first-menu");
    EXPECT_EQ(QStringLiteral("Time Zone:"), page->findChild<QLabel*>(QStringLiteral("labelTimeZoneTitleList"))->text());
    QSignalSpy proceeded(page.get(), &MemoryTimeZonePage::proceedFromSettingsPage);
    page->startTzSelect();

    // The first piece ends inside a line: that choice waits for its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->count() == 6; }, 10000)) << entries().join('|').toStdString();
    EXPECT_EQ(QStringLiteral("Africa"), list()->currentItem()->text());
    touch("go");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->count() >= 10; }, 10000));
    // The wait above is already content with ten rows. The extra 50 ms give surplus rows time to
    // arrive, so that the exact comparison would notice them.
    QTest::qWait(50);
    EXPECT_EQ(QStringList({"Africa", "Americas", "Antarctica", "Asia", "Atlantic Ocean", "Australia", "Europe",
                           "Indian Ocean", "Pacific Ocean", "Arctic Ocean"}),
              entries());
    EXPECT_EQ(QStringLiteral("Africa"), list()->currentItem()->text());
    EXPECT_TRUE(list()->hasFocus());
    EXPECT_EQ(MemoryTimeZonePage::STEP_CONTINENT, page->tzSelectStep());

    choose(QStringLiteral("Europe"));
    choose(QStringLiteral("Germany"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->count() == 2; }, 10000));
    EXPECT_EQ(QStringLiteral("most of Germany"), list()->currentItem()->text());
    // The first row is current without being picked, so Enter alone answers this menu.
    QTest::keyClick(list(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return proceeded.count() == 1; }, 10000));

    EXPECT_EQ(MemoryTimeZonePage::STEP_CONFIRMATION, page->tzSelectStep());
    // Europe is the seventh row, Germany the second country and "most of Germany" the first zone.
    // The test pressed Enter three times, so the fourth answer, the 1 that confirms, comes from
    // the page itself.
    EXPECT_EQ(QByteArray("7\n2\n1\n1\n"), answers());
    EXPECT_EQ(QStringLiteral("Europe/Berlin"), page->selectedTimeZone());
    EXPECT_EQ(zoneFile("Europe/Berlin"), QFileInfo(localtime()).symLinkTarget());
    // No temporary link may stay behind next to the finished one.
    EXPECT_FALSE(QFileInfo::exists(root(nivra::Common::CONFIG_DIR + QStringLiteral(".localtime.new"))));
    expectStored(L"Europe/Berlin");
    // Four bytes a character, zeros after the name.
    static_assert(sizeof(wchar_t) == 4, "the record holds UCS-4");
    // "Europe/" fills indices 0 to 6, so the B of "Berlin" is at 7; the name has 13 characters,
    // which makes index 13 the first zero.
    EXPECT_EQ(wchar_t('B'), meltra.configs.first().timeZone[7]);
    EXPECT_EQ(wchar_t(0), meltra.configs.first().timeZone[13]);
}

TEST_F(MemoryTimeZonePageTest, ACountryWithOneZoneGoesStraightToTheConfirmation)
{
    ASSERT_NO_FATAL_FAILURE(installFakeScript());
    QSignalSpy proceeded(page.get(), &MemoryTimeZonePage::proceedFromSettingsPage);
    page->startTzSelect();
    choose(QStringLiteral("Europe"));
    choose(QStringLiteral("Iceland"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return proceeded.count() == 1; }, 10000));
    // Only two menus are answered by hand, Europe as 7 and Iceland as 3; the final 1 is the page's
    // own confirmation, with no zone menu in between.
    EXPECT_EQ(QByteArray("7\n3\n1\n"), answers());
    EXPECT_EQ(MemoryTimeZonePage::STEP_CONFIRMATION, page->tzSelectStep());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(zoneFile("Atlantic/Reykjavik"), QFileInfo(localtime()).symLinkTarget());
    expectStored(L"Atlantic/Reykjavik");
}

TEST_F(MemoryTimeZonePageTest, ANameLongerThanTheFieldIsCutBeforeItIsLinkedAndStored)
{
    ASSERT_NO_FATAL_FAILURE(installFakeScript());
    // Four characters of "Etc/" and 60 letters make 64, exactly the size of the field. The script
    // prints six more, 70 in all, and a zone file exists only under the cut name, so looking up
    // the uncut name would find nothing.
    const QString cut = QStringLiteral("Etc/") + QString(60, QLatin1Char('A'));
    root.writeFile(QStringLiteral("/usr/share/zoneinfo/") + cut, "TZif2");
    touch("zone", (cut + QStringLiteral("BBBBBB\n")).toLatin1());
    QSignalSpy proceeded(page.get(), &MemoryTimeZonePage::proceedFromSettingsPage);
    page->startTzSelect();
    choose(QStringLiteral("Europe"));
    choose(QStringLiteral("Iceland"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return proceeded.count() == 1; }, 10000));
    EXPECT_EQ(cut, page->selectedTimeZone());
    EXPECT_EQ(root(QStringLiteral("/usr/share/zoneinfo/") + cut), QFileInfo(localtime()).symLinkTarget());
    ASSERT_EQ(1, meltra.configs.size());
    // The whole field, no terminating zero.
    EXPECT_EQ(cut, QString::fromWCharArray(meltra.configs.first().timeZone, 64));
    // With all 64 places used there is no zero to stop at, so the conversion has to end at the
    // field's size.
    EXPECT_EQ(cut, nivra_system::wideFieldText(meltra.configs.first().timeZone));
}

TEST_F(MemoryTimeZonePageTest, InTheFilteredCountryOnlyZonesWithoutARegionAndMetlakatlaAreOffered)
{
    ASSERT_NO_FATAL_FAILURE(installFakeScript());
    page->startTzSelect();
    choose(QStringLiteral("Americas"));
    choose(QStringLiteral("United States"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->count() == 3; }, 10000));
    // Gives a row that should have been filtered out time to show up after the third one.
    QTest::qWait(50);
    EXPECT_EQ(QStringList({"Eastern (most areas)", "Alaska - Annette Island (Metlakatla)", "Hawaii"}), entries());
    // Each row carries the script's own menu number. Entry 2 is left out, so the second row must
    // answer 3; counting rows would send 2 and choose the hidden zone.
    EXPECT_EQ(QStringList({"1", "3", "4"}), QStringList({list()->item(0)->data(Qt::UserRole).toString(),
                                                         list()->item(1)->data(Qt::UserRole).toString(),
                                                         list()->item(2)->data(Qt::UserRole).toString()}));
}

TEST_F(MemoryTimeZonePageTest, APrintedNameThatIsNoZoneChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(installFakeScript());
    // Makes sure that "Europe" exists as a directory, so the case printing just that name shows
    // that an existing path is not enough: it has to be a file.
    ASSERT_TRUE(QDir().mkpath(zoneFile("Europe")));
    const struct
    {
        const char* printed;
        const char* why;
    } refused[] = {
        {"../../etc/passwd\n", "not a zone name"}, {"Europe/../../../../etc/passwd\n", "not a zone name"},
        {"Europe/Nowhere\n", "no zone file"},      {"Europe\n", "no zone file"},
        {"Europe/Ber lin\n", "not a zone name"},
    };
    // All rounds share one page and one root, so a link or record changed by an earlier name would
    // also show in the later rounds.
    for (const auto& c : refused) {
        touch("zone", c.printed);
        QFile::remove(control() + QStringLiteral("/answers"));
        // A new capture each round starts the counts at zero, so the refusal found below belongs
        // to this name.
        nivra_test::LogCapture log;
        QSignalSpy proceeded(page.get(), &MemoryTimeZonePage::proceedFromSettingsPage);
        page->startTzSelect();
        choose(QStringLiteral("Europe"));
        choose(QStringLiteral("Iceland"));
        // A refused name sends no signal to proceed, so the log line is what tells that the
        // script's output has been handled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QLatin1String(c.why)) > 0; }, 10000))
            << c.printed << log.dump();
        EXPECT_EQ(1, log.count(QStringLiteral("vantel_logger"), QStringLiteral("ERROR"), QStringLiteral("Refused")))
            << log.dump();
        EXPECT_EQ(0, proceeded.count()) << c.printed;
        EXPECT_TRUE(meltra.configs.isEmpty()) << c.printed;
        EXPECT_EQ(zoneFile("Etc/UTC"), QFileInfo(localtime()).symLinkTarget()) << c.printed;
        EXPECT_TRUE(page->selectedTimeZone().isEmpty()) << c.printed;
    }
}

TEST_F(MemoryTimeZonePageTest, AScriptIsEndedByANewDialogueAndKilledWhenItIgnoresTheCancel)
{
    ASSERT_NO_FATAL_FAILURE(installFakeScript());
    touch("ignore-term");
    QSignalSpy proceeded(page.get(), &MemoryTimeZonePage::proceedFromSettingsPage);
    page->startTzSelect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->count() == 10; }, 10000));
    // Read only once the menu is complete, when the script has been running long enough to have
    // written its id.
    const qint64 first = scriptPid();
    ASSERT_TRUE(alive(first));

    page->startTzSelect();
    // There is no wait before this check: startTzSelect() must have ended and reaped the old
    // script by the time it returns, even though that script ignores the request to terminate.
    EXPECT_FALSE(alive(first));
    // The file holds the old id until the new script writes its own, so a changed id is awaited
    // together with the full menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scriptPid() != first && list()->count() == 10; }, 10000));
    const qint64 second = scriptPid();
    ASSERT_TRUE(alive(second));
    // Replacing one dialogue by another does not leave the page; only the cancel below sends the
    // signal.
    EXPECT_EQ(0, proceeded.count());

    page->cancelTzSelect();
    EXPECT_FALSE(alive(second));
    EXPECT_EQ(1, proceeded.count());
    // Without a dialogue the cancel still leaves the page; an answer then
    // goes nowhere.
    page->cancelTzSelect();
    EXPECT_EQ(2, proceeded.count());
    page->actionTimeZone();
    EXPECT_TRUE(answers().isEmpty());
}

TEST_F(MemoryTimeZonePageTest, TheSystemsScriptLeadsThroughEuropeAndGermany)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/tzselect")))
        GTEST_SKIP() << "no /usr/bin/tzselect";
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/usr/bin"))));
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/usr/share"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/tzselect"), root(QStringLiteral("/usr/bin/tzselect"))));
    // The whole zone directory is linked, so the printed name is checked against the system's real
    // zone files.
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/zoneinfo"), root(QStringLiteral("/usr/share/zoneinfo"))));
    QSignalSpy proceeded(page.get(), &MemoryTimeZonePage::proceedFromSettingsPage);
    page->startTzSelect();

    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Europe"), 20000));
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Germany"), 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries().contains(QStringLiteral("most of Germany")); }, 20000));
    // Names outside ASCII come through as the script wrote them.
    for (const QString& entry : entries())
        EXPECT_FALSE(entry.contains(QChar(0xC3))) << entry.toStdString();
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("most of Germany")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return proceeded.count() == 1; }, 20000));
    EXPECT_EQ(QStringLiteral("Europe/Berlin"), page->selectedTimeZone());
    EXPECT_EQ(zoneFile("Europe/Berlin"), QFileInfo(localtime()).symLinkTarget());
    expectStored(L"Europe/Berlin");
}

// The real script's first menu also has entries for entering coordinates or a TZ string, which
// need typed input rather than a choice from a list; the page must leave them out.
TEST_F(MemoryTimeZonePageTest, TheSystemsFirstMenuOffersNoCoordinatesOrTzString)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/tzselect")))
        GTEST_SKIP() << "no /usr/bin/tzselect";
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/usr/bin"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/tzselect"), root(QStringLiteral("/usr/bin/tzselect"))));
    page->startTzSelect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->count() >= 9; }, 20000));
    // Those entries come after the continents and oceans, so the list gets time to receive them
    // before it is checked for their absence.
    QTest::qWait(200);
    EXPECT_TRUE(entries().contains(QStringLiteral("Europe")));
    for (const QString& entry : entries())
        EXPECT_FALSE(entry.startsWith(QLatin1String("coord")) || entry.startsWith(QLatin1String("TZ")))
            << entry.toStdString();
}

} // namespace
