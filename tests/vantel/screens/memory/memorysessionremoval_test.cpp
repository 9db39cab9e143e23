// Delete All from the front-panel keys against a meltra stand-in that holds
// its answer back. meltra publishes the status of the session it closes
// before it removes the files, so the GUI meets that status while sessions
// are going, one of them maybe half removed. Until the answer nothing may
// read a stored session (no file opened, nothing logged as failed); the
// list is filled again once the removal is answered.
#include "ipc/defaultresponse.h"
#include "ipc/ipcmessage.h"
#include "ipc/ipcserver.h"
#include "kova/kovastructures.h"
#include "model/buffers/modelbufferbase.h"
#include "screens/memory/memoryscreen.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "support/logcapture.h"
#include "support/servicestandin.h"
#include "support/storagetestsupport.h"
#include "support/temproot.h"
#include "system/instrumentconfig.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "vantel/nivracoreapplication.h"
#include "views/baseview.h"
#include "views/guibuffers.h"
#include "views/infomessageids.h"
#include "views/meltrarequests.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <ostream>

using nivra_ui::FrontPanelManager;
using nivra_ui::MemoryScreen;

namespace {

int g_argc = 1;
char g_name[] = "memorysessionremoval_test";
char* g_argv[] = {g_name, nullptr};

const QStringList SESSIONS = {QStringLiteral("ES.001"), QStringLiteral("ES.002"), QStringLiteral("ES.003")};

QString sessionDir(const QString& name)
{
    return session::FileDataStorage::baseDir().filePath(name);
}

// The files opened in the watched directories, as "<directory>/<file>";
// listing a directory is no opening of a file.
class OpenedFiles
{
public:
    OpenedFiles() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) { }
    ~OpenedFiles()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    bool watch(const QString& directory)
    {
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(directory).constData(), IN_OPEN);
        if (wd < 0)
            return false;
        m_names.insert(wd, QDir(directory).dirName());
        return true;
    }
    QStringList opened()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) && !(event->mask & IN_ISDIR) && event->len > 0)
                    m_opened << m_names.value(event->wd) + QLatin1Char('/') + QString::fromLocal8Bit(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_opened;
    }

private:
    int m_fd;
    QHash<int, QString> m_names;
    QStringList m_opened;
};

// How far meltra got with its removal when the GUI gets the status: with
// nothing removed a read finds a whole session that is going, with one
// half removed it fails.
struct Moment
{
    const char* name;
    // Sessions gone whole, from the first one.
    int gone;
    // Whether the next one lost its configuration.bin already.
    bool nextWithoutConfiguration;
};

// The test's name in the case lists rather than the bytes of the record.
void PrintTo(const Moment& moment, std::ostream* out)
{
    *out << moment.name;
}

const Moment MOMENTS[] = {
    {"NothingRemovedYet", 0, false},
    {"FirstGoneSecondWithoutItsConfiguration", 1, true},
};

class DeleteAllWhileMeltraRemoves : public ::testing::TestWithParam<Moment>
{
protected:
    void SetUp() override
    {
        root.writeFile(QStringLiteral("/dev/mldalm"), QByteArray());
        for (const QString& name : SESSIONS)
            ASSERT_NO_FATAL_FAILURE(store(name));

        app = std::make_unique<nivra_ui::NivraCoreApplication>(g_argc, g_argv);
        meltra = std::make_unique<nivra_test::ServiceStandIn>(ipc::IPC_ORIGIN_SERVER_MELTRA);
        meltra->answer(ipc::IPC_MSG_GET_DSP_CONFIG, kova::DEFAULT_DSP_CONFIG);
        meltra->answer(ipc::IPC_MSG_GET_DSP_PROBE_INFO, kova::DEFAULT_DSP_PROBE_CONFIG);
        meltra->answer(ipc::IPC_MSG_GET_INSTRUMENT_CONFIG, nivra_system::DEFAULT_INSTRUMENT_CONFIG);
        meltra->answerPayload(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, statusPayload());
        meltra->answerWith(ipc::IPC_MSG_REMOVE_SESSIONS, [this](const ipc::IpcMessage& request, QByteArray&) {
            beginRemoval(request);
            return false;
        });
        app->initialize();
        window = FrontPanelManager::getInstance();
        app->showWindows();
        app->installEventFilter(app.get());
        window->requestInstrumentMode(FrontPanelManager::MODE_METER);
        ASSERT_TRUE(meltra->waitForRequest(ipc::IPC_MSG_GET_DEVICE_INFO, 1, 20000));
        // Once the GUI has one of meltra's session events, the status that
        // the removal publishes arrives too. The one waited for here is of
        // another kind, so that a late copy of it is not taken for that.
        QObject::connect(nivra_ui::LoggingSessionBuffer::getInstance(), &model::ModelBufferBase::updated,
                         [this](ipc::IPC_MSG id) { updates << id; });
        ASSERT_TRUE(meltra->publishUntil(
            ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED, statusPayload(),
            [this] { return updates.contains(ipc::IPC_MSG_EVENT_SESSION_TREND_METADATA_CHANGED); }, 20000));

        QObject::connect(&answerBoxes, &QTimer::timeout, [this] {
            auto* box = qobject_cast<nivra_ui::InfoView*>(window->getCurrentView());
            if (!box || box == answered || !box->isVisible() || !box->isActiveWindow() || box->isKeyInputDisabled())
                return;
            answered = box;
            asked << box->getMessageId();
            QTest::keyClick(box, Qt::Key_F4);
        });
        answerBoxes.start(10);
    }
    void TearDown() override
    {
        answerBoxes.stop();
        meltra.reset();
        app.reset();
    }

    static void store(const QString& name)
    {
        storage_test::SessionSetup setup;
        session::FileDataStorage storage;
        ASSERT_TRUE(storage.create(name, setup.config, setup.dsp, setup.probes, setup.instrument));
        ASSERT_EQ(int(session::IDataStorage::APPEND_OK), storage.append(storage_test::trendRecord(0)));
        ASSERT_TRUE(storage.close());
    }
    // meltra holds the last session stopped, which Delete All closes (and
    // so publishes) before it removes the files.
    static QByteArray statusPayload()
    {
        session::LoggingSession stopped;
        stopped.setName(SESSIONS.last());
        stopped.markDone();
        ipc::IpcMessage message(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, ipc::IPC_ORIGIN_SERVER_MELTRA);
        message.appendSerialized(stopped);
        return message.getPayload();
    }

    // What meltra does on the request up to where the test holds it: the
    // status published, then the files removed as far as the moment says.
    void beginRemoval(const ipc::IpcMessage& request)
    {
        requester = request.getOrigin();
        QByteArray payload = request.getPayload();
        QDataStream names(&payload, QIODevice::ReadOnly);
        names >> removing;
        for (const QString& name : SESSIONS)
            watching += files.watch(sessionDir(name));
        meltra->publishPayload(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED, statusPayload());
        const Moment moment = GetParam();
        for (int k = 0; k < moment.gone; ++k)
            QDir(sessionDir(SESSIONS[k])).removeRecursively();
        if (moment.nextWithoutConfiguration)
            QFile::remove(QDir(sessionDir(SESSIONS[moment.gone])).filePath(QStringLiteral("configuration.bin")));
    }
    void answerRemoval()
    {
        for (const QString& name : removing)
            QDir(sessionDir(name)).removeRecursively();
        ipc::IpcMessage answer(ipc::IPC_MSG_REMOVE_SESSIONS, ipc::IPC_ORIGIN_SERVER_MELTRA);
        answer.appendData(ipc::DEFAULT_RESPONSE{1});
        ASSERT_TRUE(meltra->server().sendResponseMessage(requester, answer));
    }

    // A front-panel key, once the main window and its screen take keys.
    void pressKey(Qt::Key key)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                const nivra_ui::BaseView* view = window->getCurrentView();
                return !window->isKeyInputDisabled() &&
                       (!view || (view->isVisible() && view->isActiveWindow() && !view->isKeyInputDisabled()));
            },
            10000));
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = window->getCurrentView() ? static_cast<QWidget*>(window->getCurrentView()) : window;
        QTest::keyPress(target, key);
        QTest::keyRelease(target, key);
        // Soft keys reach their screen through queued connections.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QListWidget* list() const
    {
        return MemoryScreen::getInstance()->findChild<QListWidget*>(QStringLiteral("listSessions"));
    }
    QStringList listed() const
    {
        QStringList names;
        for (int row = 0; list() && row < list()->count(); ++row)
            names << list()->item(row)->text();
        return names;
    }
    QStringList softKeys() const
    {
        QStringList texts;
        for (const char* name : {"buttonF1", "buttonF2", "buttonF3", "buttonF4"})
            texts << MemoryScreen::getInstance()->findChild<QPushButton*>(QString::fromLatin1(name))->text();
        return texts;
    }
    static QStringList faults(const nivra_test::LogCapture& log)
    {
        QStringList lines;
        for (const QString& line : log.lines())
            if (line.startsWith(QLatin1String("ERROR ")) || line.startsWith(QLatin1String("FATAL ")))
                lines << line;
        return lines;
    }

    // The test process is larger than the GUI; its memory is not the point.
    nivra_test::ScopedEnv memoryLimit{"VANTEL_MEMORY_LIMIT_BYTES", "0"};
    nivra_test::TempRoot root;
    std::unique_ptr<nivra_ui::NivraCoreApplication> app;
    std::unique_ptr<nivra_test::ServiceStandIn> meltra;
    FrontPanelManager* window = nullptr;
    QTimer answerBoxes;
    QPointer<nivra_ui::InfoView> answered;
    QList<int> asked;
    QList<ipc::IPC_MSG> updates;
    OpenedFiles files;
    int watching = 0;
    ipc::IPC_ORIGIN requester = ipc::IPC_ORIGIN_CLIENT_VANTEL;
    QStringList removing;
};

TEST_P(DeleteAllWhileMeltraRemoves, NoSessionIsReadUntilTheAnswerThenTheListIsFilledAgain)
{
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F8));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return window->getMode() == FrontPanelManager::MODE_MEMORY && MemoryScreen::getInstance() &&
                   MemoryScreen::getInstance()->isVisible();
        },
        10000));
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F1));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return MemoryScreen::getInstance()->getPage() == MemoryScreen::PAGE_LOGGING_SESSIONS; }, 10000));
    ASSERT_EQ(SESSIONS, listed());
    ASSERT_EQ(QStringLiteral("Delete All"), softKeys().value(1));

    nivra_test::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_F2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return updates.contains(ipc::IPC_MSG_EVENT_SESSION_STATUS_CHANGED); }, 20000))
        << log.dump();
    // Whatever the status set going has run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(QList<int>{nivra_ui::InfoMessageIds::MESSAGE_DELETE_ALL_LOGGING_SESSIONS}, asked);
    EXPECT_EQ(SESSIONS, removing);
    EXPECT_EQ(SESSIONS.size(), watching);
    // Otherwise the GUI gave up waiting before the status came, and what
    // follows would not show the wait.
    ASSERT_TRUE(app->meltraRequests().isRemovingSessions()) << log.dump();
    EXPECT_EQ(QStringList(), faults(log));
    EXPECT_EQ(QStringList(), files.opened());

    log.clear();
    ASSERT_NO_FATAL_FAILURE(answerRemoval());
    ASSERT_TRUE(QTest::qWaitFor([this] { return listed().isEmpty(); }, 20000)) << listed().join(' ').toStdString();
    EXPECT_EQ(QStringList({"", "", "", "Back"}), softKeys());
    EXPECT_FALSE(app->meltraRequests().isRemovingSessions());
    EXPECT_EQ(QStringList(), faults(log));
}

INSTANTIATE_TEST_SUITE_P(Moments, DeleteAllWhileMeltraRemoves, ::testing::ValuesIn(MOMENTS),
                         [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

} // namespace
