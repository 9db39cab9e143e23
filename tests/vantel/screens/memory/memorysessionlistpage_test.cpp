// The stored-session list on sessions written through the storage below a
// fresh root: order and current entry, details, preview into the active
// session's buffer, and deletions asked of a recording stand-in for
// meltra with the session that runs spared.
#include "screens/memory/memorysessionlistpage.h"
#include "session/filedatastorage.h"
#include "support/acceptingmeltra.h"
#include "support/idlestovik.h"
#include "support/logcapture.h"
#include "support/storagetestsupport.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"
#include "views/stovikrequests.h"

#include "support/sessionpagefixture.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTest>

namespace {

using nivra_ui::InfoMessageIds;
using nivra_ui::MemorySessionListPage;

// Notes each removal before answering, so a refused request is recorded as well. It deletes
// nothing, which is why the stored sessions and the list stay as they were after a "successful"
// removal.
class RemovingMeltra : public nivra_test::AcceptingMeltra
{
public:
    bool removeSessions(const QStringList& names) override
    {
        removals << names;
        return accept;
    }

    // One entry per request, each with all the names it carried, so one request for two sessions
    // differs from two requests for one.
    QList<QStringList> removals;
    bool accept = true;
};

// Keeps the names of each copy request and copies nothing.
class CopyingStovik : public nivra_test::IdleStovik
{
public:
    void copySelectedSessions(const QStringList& names) override { copies << names; }

    QList<QStringList> copies;
};

class MemorySessionListPageTest : public nivra_test::SessionPageTest
{
protected:
    void SetUp() override
    {
        nivra_test::SessionPageTest::SetUp();
        host.meltra = &meltra;
        host.stovik = &stovik;
        page.reset(new MemorySessionListPage(host));
    }
    // The page goes before the base tears down. Left to the destructor, it would outlive whatever
    // the base takes away here.
    void TearDown() override
    {
        page.reset();
        nivra_test::SessionPageTest::TearDown();
    }

    // A stored session with `trend` trend and `demand` demand tables.
    static void store(const QString& name, int trend = 1, int demand = 0)
    {
        // The real storage writes the files, so the page reads what a recorded session leaves
        // behind. An assertion that fails in here ends only this function; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        storage_test::SessionSetup setup;
        // The name is part of the description, so a test can tell whose details or configuration
        // it sees.
        setup.config.description = QStringLiteral("Feeder %1").arg(name);
        session::FileDataStorage storage;
        ASSERT_TRUE(storage.create(name, setup.config, setup.dsp, setup.probes, setup.instrument));
        for (int k = 0; k < trend; ++k)
            ASSERT_EQ(int(session::IDataStorage::APPEND_OK), storage.append(storage_test::trendRecord(k)));
        for (int k = 0; k < demand; ++k)
            ASSERT_EQ(int(session::IDataStorage::APPEND_OK), storage.append(storage_test::demandRecord(k)));
        ASSERT_TRUE(storage.close());
    }
    // Makes the named session the active one without storing anything. The reset comes first so
    // that it cannot wipe the new name.
    static void setActive(const QString& name)
    {
        active().reset();
        active().setName(name);
        active().prepareForStart();
    }
    QListWidget* list() const { return page->findChild<QListWidget*>(QStringLiteral("listSessions")); }
    QString text(const char* name) const { return page->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    // Takes the names from the user role, where current() reads the visible text.
    QStringList names() const
    {
        QStringList result;
        for (int row = 0; row < list()->count(); ++row)
            result << list()->item(row)->data(Qt::UserRole).toString();
        return result;
    }
    QString current() const { return list()->currentItem() ? list()->currentItem()->text() : QString(); }
    // The ids of the message boxes in the order they were asked for, reduced from the host's
    // records so that they compare with a plain list.
    QList<int> messages() const
    {
        QList<int> ids;
        for (const auto& message : host.execMessages)
            ids << message.id;
        return ids;
    }

    RemovingMeltra meltra;
    CopyingStovik stovik;
    std::unique_ptr<MemorySessionListPage> page;
};

TEST_F(MemorySessionListPageTest, NamesSortIgnoringCaseAndTheCurrentEntryStays)
{
    page->updateSessionList(true);
    EXPECT_FALSE(page->hasSessions());
    EXPECT_EQ(nullptr, list()->currentItem());
    EXPECT_TRUE(text("labelSessionSize").isEmpty());

    // Empty directories are enough to be listed. They are created in reverse order, and a sort
    // that minds case would put "es.010" last instead of in the middle.
    for (const char* name : {"LS.002", "es.010", "ES.001"})
        ASSERT_TRUE(session::FileDataStorage::baseDir().mkpath(QString::fromLatin1(name)));
    // Hidden, only a forced rebuild reads the directory.
    page->updateSessionList();
    EXPECT_FALSE(page->hasSessions());
    page->updateSessionList(true);
    EXPECT_EQ(QStringList({"ES.001", "es.010", "LS.002"}), names());
    EXPECT_EQ(QStringLiteral("ES.001"), current());

    list()->setCurrentRow(1);
    // "ES.000" sorts to the front and moves "es.010" from row 1 to row 2; the current entry
    // follows the name and not the row.
    ASSERT_TRUE(session::FileDataStorage::baseDir().mkpath(QStringLiteral("ES.000")));
    page->updateSessionList(true);
    EXPECT_EQ(QStringLiteral("es.010"), current());

    // With the current session gone the first entry takes over, here the new "ES.000".
    ASSERT_TRUE(QDir(session::FileDataStorage::baseDir().filePath(QStringLiteral("es.010"))).removeRecursively());
    page->updateSessionList(true);
    EXPECT_EQ(QStringLiteral("ES.000"), current());
    // A directory without session files has no details.
    EXPECT_TRUE(text("labelSessionSize").isEmpty());
    EXPECT_TRUE(text("labelStartDate").isEmpty());
}

TEST_F(MemorySessionListPageTest, DetailsShowTheStoredSession)
{
    // Asked of the storage instead of written as a number, so the expected sizes follow the
    // configuration tables when these change.
    const int config = int(session::FileDataStorage::getConfigTablesSize());
    const struct
    {
        const char* name;
        int trend;
        int demand;
    } cases[] = {{"ES.001", 1, 0}, {"ES.002", 1, 4}, {"ES.003", 3, 0}};
    for (const auto& c : cases)
        ASSERT_NO_FATAL_FAILURE(store(QString::fromLatin1(c.name), c.trend, c.demand));
    page->updateSessionList(true);
    // The rows match the indexes of `cases` because the three names are already in sorted order.
    for (int row = 0; row < 3; ++row) {
        list()->setCurrentRow(row);
        // Each trend table adds 680 bytes and each demand table 104. ES.002 thus has 680 + 4 * 104
        // = 1096 bytes on top of the configuration, ES.003 has 3 * 680 = 2040. The division below
        // drops the fraction of a kB.
        const int bytes = config + cases[row].trend * 680 + cases[row].demand * 104;
        EXPECT_EQ(QStringLiteral("File size: %1kB").arg(bytes / 1024), text("labelSessionSize")) << row;
        EXPECT_EQ(QStringLiteral("Feeder %1").arg(QString::fromLatin1(cases[row].name)), text("labelDescription"));
        EXPECT_FALSE(text("labelStartDate").isEmpty());
        EXPECT_FALSE(text("labelEndTime").isEmpty());
        EXPECT_FALSE(text("labelDurationInWords").isEmpty());
    }
    // A language change sets the fixed titles again and empties the details of the session.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page.get(), &change);
    EXPECT_TRUE(text("labelSessionSize").isEmpty());
    EXPECT_EQ(QStringLiteral("Start:"), text("labelStartTitle"));
}

TEST_F(MemorySessionListPageTest, PreviewLoadsTheSessionOrShowsWhyNot)
{
    ASSERT_NO_FATAL_FAILURE(store(QStringLiteral("ES.001")));
    ASSERT_NO_FATAL_FAILURE(store(QStringLiteral("ES.002")));
    page->updateSessionList(true);
    QList<ipc::IPC_MSG> updates;
    QObject::connect(nivra_ui::LoggingSessionBuffer::getInstance(), &model::ModelBufferBase::updated,
                     [&updates](ipc::IPC_MSG id) { updates << id; });

    list()->setCurrentRow(1);
    // The Return key in the list has to do the same as a call of previewSelectedSession().
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(QStringLiteral("ES.002"), active().getName());
    EXPECT_EQ(QStringLiteral("Feeder ES.002"), active().getDescription());
    EXPECT_TRUE(nivra_ui::LoggingSessionBuffer::getInstance()->localChange);
    // One update only, although name, description and the rest of the session are all replaced.
    EXPECT_EQ(QList<ipc::IPC_MSG>({ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS}), updates);
    EXPECT_EQ(QList<nivra_ui::ViewHost::MODE>({nivra_ui::ViewHost::MODE_LOGGER_VIEW}), host.requestedModes);
    EXPECT_TRUE(host.execMessages.isEmpty());

    // While another session waits, only that one can be seen.
    setActive(QStringLiteral("ES.001"));
    page->previewSelectedSession();
    // The refusal is a message, and the count of mode requests stays at one: the view is not
    // opened.
    EXPECT_EQ(QList<int>({InfoMessageIds::MESSAGE_VIEW_ONLY_ACTIVE_LOGGING_SESSION_INFO}), messages());
    EXPECT_EQ(1, host.requestedModes.size());
    // Row 0 is ES.001, the active session itself, so its preview opens and brings no further
    // message.
    list()->setCurrentRow(0);
    page->previewSelectedSession();
    EXPECT_EQ(2, host.requestedModes.size());
    EXPECT_EQ(1, messages().size());
}

TEST_F(MemorySessionListPageTest, DeletionsAskFirstAndSpareTheRunningSession)
{
    for (const char* name : {"ES.001", "ES.002", "ES.003"})
        ASSERT_NO_FATAL_FAILURE(store(QString::fromLatin1(name)));
    page->updateSessionList(true);
    setActive(QStringLiteral("ES.002"));

    // Row 1 is the active ES.002. The page answers with a message of its own and does not ask
    // meltra.
    list()->setCurrentRow(1);
    page->deleteSelectedSession();
    EXPECT_EQ(QList<int>({InfoMessageIds::MESSAGE_DELETE_ACTIVE_SESSION}), messages());
    EXPECT_TRUE(meltra.removals.isEmpty());

    host.execMessages.clear();
    list()->setCurrentRow(2);
    page->deleteSelectedSession(); // not confirmed
    EXPECT_TRUE(meltra.removals.isEmpty());
    host.messageAnswer = true;
    page->deleteSelectedSession();
    page->deleteAllSessions();
    // Deleting one session was asked twice, first declined and then confirmed. With a session
    // active, deleting all asks its own question, which says that one is spared.
    EXPECT_EQ(
        QList<int>({InfoMessageIds::MESSAGE_DELETE_LOGGING_SESSION, InfoMessageIds::MESSAGE_DELETE_LOGGING_SESSION,
                    InfoMessageIds::MESSAGE_DELETE_ALL_BUT_ACTIVE_LOGGING_SESSIONS}),
        messages());
    // The declined attempt left no request. Deleting all sends a single one, with every listed
    // name except the active ES.002.
    EXPECT_EQ(QList<QStringList>({{"ES.003"}, {"ES.001", "ES.003"}}), meltra.removals);
    // Nothing is deleted here: the list waits for meltra's answer.
    EXPECT_EQ(3, list()->count());

    // Without a session running every one goes, after the other question.
    active().reset();
    host.execMessages.clear();
    meltra.removals.clear();
    page->deleteAllSessions();
    EXPECT_EQ(QList<int>({InfoMessageIds::MESSAGE_DELETE_ALL_LOGGING_SESSIONS}), messages());
    EXPECT_EQ(QList<QStringList>({{"ES.001", "ES.002", "ES.003"}}), meltra.removals);

    // Row 2 is still current after all the deletions, as the list was not rebuilt.
    page->copySelectedSessionToUsb();
    EXPECT_EQ(QList<QStringList>({{"ES.003"}}), stovik.copies);
}

// Started before a study was chosen, a session is named with the empty
// prefix of no study.
TEST_F(MemorySessionListPageTest, ASessionOfNoStudyIsListedShownAndDeleted)
{
    for (const char* name : {".001", "ES.002"})
        ASSERT_NO_FATAL_FAILURE(store(QString::fromLatin1(name)));
    page->updateSessionList(true);
    // A name with a leading dot counts as hidden on Unix, and QDir leaves such entries out unless
    // it is asked for them. The list must show this session all the same.
    EXPECT_EQ(QStringList({".001", "ES.002"}), names());
    EXPECT_EQ(QStringLiteral(".001"), current());
    EXPECT_EQ(QStringLiteral("Feeder .001"), text("labelDescription"));
    EXPECT_FALSE(text("labelSessionSize").isEmpty());

    host.messageAnswer = true;
    // The name without a prefix must reach meltra unchanged, alone as well as together with
    // others.
    page->deleteSelectedSession();
    page->deleteAllSessions();
    EXPECT_EQ(QList<QStringList>({{".001"}, {".001", "ES.002"}}), meltra.removals);
}

TEST_F(MemorySessionListPageTest, RefusedOrImpossibleRemovalsAreLogged)
{
    ASSERT_NO_FATAL_FAILURE(store(QStringLiteral("ES.001")));
    page->updateSessionList(true);
    host.messageAnswer = true;
    nivra_test::LogCapture log;

    // Both questions are confirmed and both requests reach meltra, which turns them down; each
    // kind of deletion then logs its own error.
    meltra.accept = false;
    page->deleteSelectedSession();
    page->deleteAllSessions();
    EXPECT_EQ(1, log.count(QStringLiteral("memory_screen_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Failed to initiate selected session removal.")));
    EXPECT_EQ(1, log.count(QStringLiteral("memory_screen_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Failed to initiate removal fo all sessions.")));

    // The running session is not among the stored ones: nothing is asked.
    meltra.removals.clear();
    setActive(QStringLiteral("ES.009"));
    // The active session cannot be taken out of the names to delete, so the page gives up instead
    // of sending the rest. meltra still refuses here, but it records before it answers, so the
    // empty list proves that it was not called.
    page->deleteAllSessions();
    EXPECT_TRUE(meltra.removals.isEmpty());
    EXPECT_EQ(1, log.count(QStringLiteral("memory_screen_logger"), QStringLiteral("ERROR"),
                           QStringLiteral("Failed to remove ES.009 from list of all sessions to be deleted.")))
        << log.dump();
}

} // namespace
