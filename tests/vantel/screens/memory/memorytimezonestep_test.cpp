// The memory screen's time zone page with the stand-in tzselect below a
// fresh root: the settings sequence's third step answers the menus with
// "Next" and moves on once the zone is set, "Previous" and "Cancel" end the
// script, and the settings menu's "Cancel" ends it and goes back.
#include "memoryscreenfixture.h"
#include "nivra/common.h"
#include "screens/memory/memoryscreen.h"
#include "screens/memory/memorytimezonepage.h"
#include "support/configstoringmeltra.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cwchar>

namespace {

using nivra_ui::MemoryScreen;

class MemoryTimeZoneStepTest : public MemoryScreenFixture<nivra_test::ConfigStoringMeltra>
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(root(nivra::Common::CONFIG_DIR)));
        ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("/usr/bin"))));
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_TZSELECT), root(QStringLiteral("/usr/bin/tzselect"))));
        // Iceland's is the only zone these tests complete, so one file is enough. No "localtime"
        // link is made here, so the page has to create it without an old one to replace.
        root.writeFile(QStringLiteral("/usr/share/zoneinfo/Atlantic/Reykjavik"), "TZif2");
        // The screen comes last, when the script and the zone file are already in place.
        makeScreen();
    }
    QListWidget* list() const { return screen->findChild<QListWidget*>(QStringLiteral("listTimeZones")); }
    // Waits for a menu holding `text` and makes it the current entry.
    void pick(const char* text)
    {
        const QString wanted = QString::fromLatin1(text);
        // The list may not exist yet, so the pointer is checked on every poll before its rows are
        // searched.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return list() && !list()->findItems(wanted, Qt::MatchExactly).isEmpty(); }, 10000))
            << text;
        // Only the current row changes here; nothing is answered until the test presses a soft
        // key.
        list()->setCurrentItem(list()->findItems(wanted, Qt::MatchExactly).value(0));
    }
    qint64 scriptPid() const
    {
        QFile file(root(QStringLiteral("/tmp/tzfake/pid")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }
    static bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }
    // The step's script is running and has shown its first menu.
    qint64 runningScript()
    {
        // "Africa" stands in the first menu, so finding it shows that the script has started and
        // its output has arrived. No answer is sent, which leaves the script waiting for one.
        pick("Africa");
        const qint64 pid = scriptPid();
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(alive(pid));
        return pid;
    }
};

TEST_F(MemoryTimeZoneStepTest, NextAnswersTheMenusAndTheSetZoneLeadsToTheDateFormatStep)
{
    screen->setSettingsSequence(true);
    screen->showPage(MemoryScreen::PAGE_PHASE_COLORS);
    press("buttonF4");
    meltra.configs.clear(); // the colour step's own setting
    EXPECT_EQ(MemoryScreen::PAGE_TIME_ZONE, screen->getPage());
    EXPECT_EQ(QStringLiteral("3/6"), screen->findChild<QLabel*>(QStringLiteral("labelMidTitle"))->text());
    EXPECT_EQ(QStringList({"Previous", "Cancel", "", "Next"}), softKeys());

    pick("Europe");
    press("buttonF4");
    pick("Iceland");
    press("buttonF4");
    // The second "Next" only answers the country menu. The screen moves on later, once the script
    // has printed the zone and the page has set it, so the page change has to be awaited.
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->getPage() == MemoryScreen::PAGE_DATE_FORMAT; }, 10000));
    EXPECT_EQ(QStringLiteral("4/6"), screen->findChild<QLabel*>(QStringLiteral("labelMidTitle"))->text());
    // The colour step's record was cleared above, so this one can only come from the time zone
    // step.
    ASSERT_EQ(1, meltra.configs.size());
    EXPECT_EQ(QStringLiteral("Atlantic/Reykjavik"), nivra_system::wideFieldText(meltra.configs.first().timeZone));
    EXPECT_EQ(root(QStringLiteral("/usr/share/zoneinfo/Atlantic/Reykjavik")),
              QFileInfo(root(nivra::Common::CONFIG_DIR + QStringLiteral("localtime"))).symLinkTarget());
}

TEST_F(MemoryTimeZoneStepTest, PreviousAndCancelEndTheStepsScript)
{
    screen->setSettingsSequence(true);
    screen->showPage(MemoryScreen::PAGE_TIME_ZONE);
    qint64 pid = runningScript();
    press("buttonF1");
    // Checked right after the key press, without waiting: the script must be gone before the
    // handling of the key returns.
    EXPECT_FALSE(alive(pid));
    EXPECT_EQ(MemoryScreen::PAGE_PHASE_COLORS, screen->getPage());

    // "Next" on the colour step opens the time zone page again, which starts a new script; its id
    // therefore has to be read anew.
    press("buttonF4");
    meltra.configs.clear(); // the colour step's own setting
    ASSERT_EQ(MemoryScreen::PAGE_TIME_ZONE, screen->getPage());
    pid = runningScript();
    press("buttonF2");
    EXPECT_FALSE(alive(pid));
    EXPECT_FALSE(screen->isSettingsSequence());
    // The list holds every mode requested so far, so this also shows that "Previous" did not ask
    // to leave the screen.
    EXPECT_EQ(QList<nivra_ui::ViewHost::MODE>({nivra_ui::ViewHost::MODE_METER}), host.requestedModes);
    // Neither way of ending the script may store a zone.
    EXPECT_TRUE(meltra.configs.isEmpty());
}

TEST_F(MemoryTimeZoneStepTest, TheSettingsMenusCancelEndsTheScriptAndGoesBack)
{
    screen->showPage(MemoryScreen::PAGE_INSTRUMENT_SETTINGS);
    button("valueButtonTimeZone")->click();
    EXPECT_EQ(MemoryScreen::PAGE_TIME_ZONE, screen->getPage());
    // Outside the sequence "Cancel" is on the first key, where the sequence has "Previous", and
    // there is no "Next".
    EXPECT_EQ(QStringList({"Cancel", "", "", ""}), softKeys());
    const qint64 pid = runningScript();
    press("buttonF1");
    EXPECT_FALSE(alive(pid));
    // This cancel stays within the memory screen and returns to the menu the page was opened from,
    // while the sequence's cancel asks for the meter.
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
    EXPECT_EQ(QStringList({"Tools", "Info", "", "Back"}), softKeys());
}

} // namespace
