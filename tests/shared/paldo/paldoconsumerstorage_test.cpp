// The consumer's directory, download, erase and clock against the real
// meltra on the board simulator (session state, removal, clock) and a
// stand-in vantel's lock server; stored sessions and screenshots are real
// files below the rig's root, the answers land in a recording sink.
#include "paldo/paldoconsumer.h"

#include "ipc/ipcclient.h"
#include "ipc/ipcclienttimeouthandler.h"
#include "ipc/ipcendpoints.h"
#include "nivra/common.h"
#include "nivra/datastreamversion.h"
#include "paldo/paldostructures.h"
#include "recordingsink.h"
#include "session/filedatastorage.h"
#include "session/loggingsession.h"
#include "support/instrumentrig.h"
#include "support/logcapture.h"
#include "support/scopedstate.h"
#include "support/storagetestsupport.h"
#include "support/testapplication.h"
#include "support/vantelstandin.h"

#include <QDataStream>
#include <QDateTime>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

using nivra_test::runInWorker;
using paldo_test::RecordingSink;

// Accepts more bytes than the record has and ignores the rest. Too few are reported, and the
// missing part reads as zeros, which lets callers pass an empty array when nothing was written.
template <class Record> Record read(const QByteArray& bytes)
{
    Record record{};
    EXPECT_LE(sizeof(Record), size_t(bytes.size()));
    std::memcpy(&record, bytes.constData(), std::min(sizeof(Record), size_t(bytes.size())));
    return record;
}

// Reads a little-endian 16 bit value, so the bytes d4 fe give 0xfed4. The casts to uint8_t keep a
// byte above 0x7f from being sign-extended into the upper half. The caller has to make sure that
// two bytes are there.
uint16_t u16At(const QByteArray& bytes, int offset)
{
    return uint16_t(uint8_t(bytes.at(offset)) | (uint8_t(bytes.at(offset + 1)) << 8));
}

// Sessions and screenshots are addressed by the inode of their directory or file, cut to 32 bits.
// The result is 0 when the path does not exist, and 0 is also the handle that erases everything,
// so it must not reach an erase by mistake.
uint32_t inodeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? uint32_t(info.st_ino) : 0;
}

class PALDOStorageTest : public ::testing::Test
{
protected:
    // Done here and not in a constructor because gtest's fatal assertions can only end a function
    // returning void. The order counts: the simulator before meltra, and both before the clients
    // connect.
    void SetUp() override
    {
        nivra_test::ensureApplication();
        ASSERT_TRUE(rig.startSimulator({QStringLiteral("--live-ms"), QStringLiteral("0")}));
        ASSERT_TRUE(rig.startMeltra()) << rig.program(QStringLiteral("meltra")).output().constData();
        vantel.reset(new nivra_test::VantelStandIn);
        vantelClient = vantel->connectClient(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO);
        vantelHandler.reset(new ipc::IpcClientTimeoutHandler(vantelClient.get()));
        vantelHandler->setExtraWaits({{100, 100, 100}});
        lockClient.reset(new ipc::DeviceLockClient(vantelHandler.get()));
        meltraClient =
            connect(ipc::IPC_ORIGIN_CLIENT_BRISKO_PALDO, ipc::ENDPOINT_RESPONSES_BRISKO_PALDO_TO_MELTRA, false);
        meltraHandler.reset(new ipc::IpcClientTimeoutHandler(meltraClient.get()));
        meltraHandler->setExtraWaits({{100, 100, 100}});
        consumer.reset(new paldo::PALDOConsumer(lockClient.get(), meltraHandler.get(), true));
        runInWorker([&] { consumer->begin(&sink); });
    }

    // SetUp may have stopped early, so the consumer can be null. The connection is ended while its
    // clients and servers still exist, and the GUI's client goes before meltra is stopped.
    void TearDown() override
    {
        if (consumer)
            runInWorker([&] { consumer->end(&sink); });
        consumer.reset();
        guiClient.reset();
        rig.stopAll();
    }

    static std::unique_ptr<ipc::IpcClient> connect(ipc::IPC_ORIGIN origin, ipc::IPC_ENDPOINT responses, bool events)
    {
        std::unique_ptr<ipc::IpcClient> client(new ipc::IpcClient(events));
        // The strings made by localEndpoint() live until the end of this statement, so their
        // pointers are good for this call only. Requests share one endpoint, whereas responses
        // have one per client.
        client->connectToServer(origin, ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                ipc::localEndpoint(responses).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());
        return client;
    }

    // Hands one message to the consumer and returns what it wrote.
    template <class Message> QList<QByteArray> send(const Message& msg)
    {
        // The sink is emptied but its call counter runs on, which is why the cancel test below
        // works relative to sink.calls.
        sink.writes.clear();
        runInWorker([&] { consumer->message(&msg, &sink); });
        return sink.writes;
    }

    // A fatal failure in here leaves only this function. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop their test as well.
    void lock()
    {
        auto msg = paldo::makeAldoMessage<paldo::ALDO_MSG_LOCK>(paldo::ALDO_MSG_TYPE_LOCK);
        msg.lock = 1;
        const QList<QByteArray> writes = send(msg);
        ASSERT_EQ(1, writes.size());
        ASSERT_EQ(paldo::ALDO_STATUS_DONE, read<paldo::ALDO_MSG_LOCK>(writes.at(0)).status);
    }

    // Stores a finished session of three trend records and one demand record with the real storage
    // class. The study type 2 set here is what the directory entries are checked for.
    void storeSession(const QString& name, const QString& description)
    {
        storage_test::SessionSetup setup;
        setup.config.name = name;
        setup.config.description = description;
        setup.dsp.studyType = 2;
        session::FileDataStorage storage;
        ASSERT_TRUE(storage.create(name, setup.config, setup.dsp, setup.probes, setup.instrument));
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(session::IDataStorage::APPEND_OK, storage.append(storage_test::trendRecord(k)));
        ASSERT_EQ(session::IDataStorage::APPEND_OK, storage.append(storage_test::demandRecord(0)));
        ASSERT_TRUE(storage.close());
    }

    // Takes the name as the device sees it and returns the path of the file below the rig's root,
    // which is what inodeOf() needs.
    QString screenshot(const QString& name, int size)
    {
        const QString devicePath = nivra::Common::SCREENSHOT_DIR + name;
        rig.root().writeFile(devicePath, QByteArray(size, 'p'));
        return rig.root()(devicePath);
    }

    uint32_t sessionHandle(const QString& name) { return inodeOf(rig.root()(nivra::Common::SESSION_DIR + name)); }

    QList<QByteArray> download(uint32_t handle)
    {
        auto msg = paldo::makeAldoMessage<paldo::ALDO_MSG_DOWNLOAD>(paldo::ALDO_MSG_TYPE_DOWNLOAD);
        msg.campaignHandle = handle;
        return send(msg);
    }

    int32_t erase(uint32_t handle)
    {
        auto msg = paldo::makeAldoMessage<paldo::ALDO_MSG_ERASE_ALL>(paldo::ALDO_MSG_TYPE_ERASE_ALL);
        msg.campaignHandle = handle;
        const QList<QByteArray> writes = send(msg);
        EXPECT_EQ(1, writes.size());
        // value(0) gives an empty array when nothing was written, where at(0) would abort the run;
        // the expectation above has then already reported it.
        const auto reply = read<paldo::ALDO_MSG_ERASE_ALL>(writes.value(0));
        EXPECT_EQ(paldo::ALDO_MSG_TYPE_ERASE_ALL, reply.type);
        EXPECT_EQ(0u, reply.length);
        return reply.status;
    }

    // Reads the clock, or sets it to the given time, and returns the whole reply, since a refusal
    // changes more fields than the status. When reading, the time argument is not used.
    paldo::ALDO_MSG_DATE_TIME dateTime(bool set, const QDateTime& time = QDateTime())
    {
        auto msg = paldo::makeAldoMessage<paldo::ALDO_MSG_DATE_TIME>(paldo::ALDO_MSG_TYPE_DATE_TIME);
        msg.setClock = set ? 1 : 0;
        if (set) {
            // Not through the storage's conversion: it would wrap what the
            // DSP clock cannot hold.
            const uint64_t ticks = uint64_t(time.toMSecsSinceEpoch() + 11644473600000ll) * 10000;
            // A FILETIME counts steps of 100 ns from 1601. 11644473600000 ms lie between 1601 and
            // 1970, and a millisecond has 10000 steps, so the start of 1970 is 116444736000000000.
            // The upper 32 bits go first.
            msg.time = session::FILE_TIME{uint32_t(ticks >> 32), uint32_t(ticks)};
        }
        const QList<QByteArray> writes = send(msg);
        EXPECT_EQ(1, writes.size());
        return read<paldo::ALDO_MSG_DATE_TIME>(writes.value(0));
    }

    // Starts a session of meltra 3 s ahead, as the GUI does; it is pending
    // until then.
    void startSession(const QString& name)
    {
        // Only the client with vantel's origin subscribes to events; it is kept after this
        // function because sessionState() asks through it.
        guiClient = connect(ipc::IPC_ORIGIN_CLIENT_VANTEL, ipc::ENDPOINT_RESPONSES_VANTEL_TO_MELTRA, true);
        session::SessionTiming timing;
        timing.setIntervals(1, 2);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The three seconds leave time to see the session pending, and the end after ten minutes
        // keeps it active until the test is over.
        timing.setStartAndEndTime(QDateTime::fromSecsSinceEpoch(now + 3, Qt::UTC),
                                  QDateTime::fromSecsSinceEpoch(now + 600, Qt::UTC));
        kova::KOVA_DSP_CONFIG dsp = kova::DEFAULT_DSP_CONFIG;
        // The same 1 and 2 as the intervals of the timing above, so both parts of the session
        // agree.
        dsp.trendInterval = 1;
        dsp.demandInterval = 2;
        dsp.studyType = 1;
        session::LoggingSession wanted;
        wanted.setName(name);
        wanted.setTiming(timing);
        wanted.setDspConfig(dsp);
        ipc::IpcMessage message(ipc::IPC_MSG_START_LOGGING_SESSION, ipc::IPC_ORIGIN_CLIENT_VANTEL);
        message.appendSerialized(wanted);
        ASSERT_TRUE(guiClient->sendRequestAsZmqMessage(message));
    }

    // The state meltra reports, asked as the GUI would.
    int32_t sessionState()
    {
        // Gives -1 when there is no answer or it cannot be read, so that a caller polling for a
        // state simply tries again.
        if (!guiClient->sendSynchronousRequest(ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS, 3000))
            return -1;
        session::LoggingSession state;
        return guiClient->getSynchronousResponseSerializedData(state) ? state.getState() : -1;
    }

    nivra_test::InstrumentRig rig;
    std::unique_ptr<nivra_test::VantelStandIn> vantel;
    std::unique_ptr<ipc::IpcClient> vantelClient;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> vantelHandler;
    std::unique_ptr<ipc::DeviceLockClient> lockClient;
    std::unique_ptr<ipc::IpcClient> meltraClient;
    std::unique_ptr<ipc::IpcClientTimeoutHandler> meltraHandler;
    std::unique_ptr<ipc::IpcClient> guiClient;
    std::unique_ptr<paldo::PALDOConsumer> consumer;
    RecordingSink sink{"PC 192.0.2.7:50001"};
    nivra_test::LogCapture log;
};

// Goes from the directory to downloads of a session and of screenshots, then to unknown handles, a
// cancelled and a failed download. It uses one connection, so the lock taken near the start holds
// for the rest.
TEST_F(PALDOStorageTest, DirectoryAndDownloads)
{
    storeSession(QStringLiteral("ES.001"), QStringLiteral("Main feeder"));
    storeSession(QStringLiteral("ES.002"), QStringLiteral("Pump"));
    const QString small = screenshot(QStringLiteral("screenshot-1.png"), 1234);
    // Lies among the screenshots without being one: it must be neither listed nor downloadable.
    screenshot(QStringLiteral("notes.txt"), 10);

    // Without the lock: the refusal alone.
    const auto directory =
        paldo::makeAldoMessage<paldo::ALDO_MSG_CAMPAIGN_DIRECTORY>(paldo::ALDO_MSG_TYPE_CAMPAIGN_DIRECTORY);
    QList<QByteArray> writes = send(directory);
    ASSERT_EQ(1, writes.size());
    auto reply = read<paldo::ALDO_MSG_CAMPAIGN_DIRECTORY>(writes.at(0));
    EXPECT_EQ(paldo::ALDO_MSG_TYPE_CAMPAIGN_DIRECTORY, reply.type);
    EXPECT_EQ(0u, reply.length);
    EXPECT_EQ(0u, reply.totalKiB);
    EXPECT_EQ(paldo::ALDO_STATUS_NOT_LOCKED, reply.status);
    ASSERT_EQ(1, download(sessionHandle(QStringLiteral("ES.001"))).size());
    // The sink still holds the writes of the download on the line above.
    EXPECT_EQ(paldo::ALDO_STATUS_NOT_LOCKED, read<paldo::ALDO_MSG_DOWNLOAD>(sink.writes.at(0)).status);

    ASSERT_NO_FATAL_FAILURE(lock());
    writes = send(directory);
    // The reply, two sessions and one screenshot; the text file is left out.
    ASSERT_EQ(4, writes.size());
    reply = read<paldo::ALDO_MSG_CAMPAIGN_DIRECTORY>(writes.at(0));
    // Three entries of 488 bytes each.
    EXPECT_EQ(1464u, reply.length);
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, reply.status);
    EXPECT_GT(reply.totalKiB, 0u);
    EXPECT_GE(reply.totalKiB, reply.usedKiB);
    QStringList described;
    for (int i = 1; i < 3; ++i) {
        const auto info = read<paldo::ALDO_TBL_CAMPAIGN_INFO>(writes.at(i));
        ASSERT_EQ(488, writes.at(i).size());
        EXPECT_EQ(paldo::ALDO_TBL_TYPE_CAMPAIGN_INFO, info.header.type);
        EXPECT_EQ(0u, info.header.time.high | info.header.time.low);
        const QString name = QString::fromUtf16(info.name);
        described << name + "/" + QString::fromUtf16(info.description) + "/" + QString::fromUtf16(info.text);
        EXPECT_EQ(sessionHandle(name), info.handle);
        EXPECT_EQ(2, info.studyType);
        EXPECT_EQ(session::SESSION_STATE_DONE, info.state);
    }
    // Sorted first, so this test does not depend on the order in which the sessions are listed.
    described.sort();
    EXPECT_EQ(QStringList({"ES.001/Main feeder/ES.001", "ES.002/Pump/ES.002"}), described);
    const auto shot = read<paldo::ALDO_TBL_CAMPAIGN_INFO>(writes.at(3));
    EXPECT_EQ(QStringLiteral("screenshot-1.png"), QString::fromUtf16(shot.text));
    EXPECT_EQ(paldo::ALDO_CAMPAIGN_STATE_SCREENSHOT, shot.state);
    // For a screenshot the size is that of the file, and the handle is its inode, just as a
    // session's is that of its directory.
    EXPECT_EQ(1234u, shot.size);
    EXPECT_EQ(inodeOf(small), shot.handle);
    EXPECT_EQ(shot.start.high, shot.end.high);

    // A session: the version tables, the storage's tables, the closing
    // table that counts them all.
    writes = download(sessionHandle(QStringLiteral("ES.001")));
    ASSERT_GE(writes.size(), 8);
    const QByteArray head = writes.at(0);
    // The length field is all ones because the reply goes out before the size of the download is
    // known; the closing table gives the total afterwards.
    EXPECT_EQ(QByteArray::fromHex("0bba1400ffffffff"), head.left(8));
    EXPECT_EQ(9, u16At(head, 26));
    EXPECT_EQ(paldo::ALDO_TTYP_VER_ALDO, u16At(writes.at(1), 0));
    const QByteArray finBytes = writes.last();
    ASSERT_EQ(64, finBytes.size());
    const auto fin = read<paldo::ALDO_TBL_FIN>(finBytes);
    EXPECT_EQ(paldo::ALDO_TBL_TYPE_FIN, fin.header.type);
    // The total leaves out the 32 bytes of the reply but includes the closing table itself.
    EXPECT_EQ(uint32_t(sink.all().size() - 32), fin.total);
    EXPECT_EQ(session::toFileTime(storage_test::kovaTime(0)).low, fin.header.time.low);

    struct Case
    {
        int size;
        QList<int> writeSizes; // after the reply, the closing table included
        QList<int> lastFlags;
    };
    // A chunk carries at most 65519 bytes after its 16 byte head, together 65535, the largest 16
    // bit value. A file of 65520 bytes therefore needs a second chunk for its last byte, and the
    // total is 65616. The flag is 1 on the last chunk only. An empty file has no chunk and is just
    // the closing table of 64 bytes.
    const Case cases[] = {
        {65520, {16, 65519, 16, 1, 64}, {0, 1}},
        {0, {64}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = screenshot(QStringLiteral("screenshot-big.png"), c.size);
        writes = download(inodeOf(path));
        ASSERT_EQ(1 + c.writeSizes.size(), writes.size());
        EXPECT_EQ(QByteArray::fromHex("0bba1400ffffffff"), writes.at(0).left(8));
        EXPECT_EQ(paldo::ALDO_STATUS_DONE, read<paldo::ALDO_MSG_DOWNLOAD>(writes.at(0)).status);
        QList<int> sizes, flags;
        for (int i = 1; i < writes.size(); ++i) {
            sizes << writes.at(i).size();
            // The size is tested first: it picks out the chunk heads and keeps u16At() from
            // reading past the end of the one byte write.
            if (writes.at(i).size() == 16 && u16At(writes.at(i), 0) == paldo::ALDO_TBL_TYPE_SCREENSHOT_DATA)
                flags << int(writes.at(i).at(12));
        }
        EXPECT_EQ(c.writeSizes, sizes);
        EXPECT_EQ(c.lastFlags, flags);
        const auto end = read<paldo::ALDO_TBL_FIN>(writes.last());
        EXPECT_EQ(uint32_t(sink.all().size() - 32), end.total);
        for (const session::FILE_TIME& t : {end.header.time, end.end}) {
            // A screenshot's closing table has the fixed time 2000 as both start and end.
            EXPECT_EQ(paldo::ALDO_TIME_2000.high, t.high);
            EXPECT_EQ(paldo::ALDO_TIME_2000.low, t.low);
        }
        // Removed so that the next round starts with a new file under the same name.
        QFile::remove(path);
    }

    // An unknown handle, and a file that is not a screenshot.
    for (uint32_t handle : {uint32_t(0x7FFFFFF0), inodeOf(rig.root()(nivra::Common::SCREENSHOT_DIR + "notes.txt"))}) {
        writes = download(handle);
        // A refused handle gets the reply alone, with a length of 0 rather than the all ones of a
        // download under way.
        ASSERT_EQ(1, writes.size());
        EXPECT_EQ(paldo::ALDO_STATUS_NO_SUCH_HANDLE, read<paldo::ALDO_MSG_DOWNLOAD>(writes.at(0)).status);
        EXPECT_EQ(0u, read<paldo::ALDO_MSG_DOWNLOAD>(writes.at(0)).length);
    }

    // A CANCEL that the engine delivers between two writes of a download.
    const QString big = screenshot(QStringLiteral("screenshot-2.png"), 4 * 65519);
    // The hook calls message() again from within the sink, while the download is still running
    // further up, so the consumer has to bear being re-entered there. The file fills four chunks
    // and cannot be finished by then. The start is captured by value to count from this download
    // on.
    sink.afterCall = [&, start = sink.calls](int call) {
        if (call == start + 4) {
            auto cancel = paldo::makeAldoMessage<paldo::ALDO_MSG_CANCEL>(paldo::ALDO_MSG_TYPE_CANCEL);
            cancel.value = 77;
            consumer->message(&cancel, &sink);
        }
    };
    writes = download(inodeOf(big));
    // Taken off so that the download further down runs without the hook.
    sink.afterCall = nullptr;
    ASSERT_EQ(5, writes.size()) << "reply, one chunk, the closing pair";
    // In place of the closing table come a cancel table of 12 bytes and the CANCEL reply.
    EXPECT_EQ(paldo::ALDO_TBL_TYPE_CANCEL, u16At(writes.at(3), 0));
    EXPECT_EQ(12, writes.at(3).size());
    const auto cancelled = read<paldo::ALDO_MSG_CANCEL>(writes.at(4));
    EXPECT_EQ(paldo::ALDO_MSG_TYPE_CANCEL, cancelled.type);
    EXPECT_EQ(paldo::ALDO_STATUS_DOWNLOAD_CANCELED, cancelled.status);
    // The 77 of the request is not returned, unlike the value of a CANCEL that finds no download.
    EXPECT_EQ(0u, cancelled.value);
    EXPECT_EQ(session::TRANSFER_CANCELED, sink.state);
    // A cancelled download is not logged as a failed one.
    EXPECT_EQ(0, log.count("PALDO_logger", "ERROR", "Transfer failed."));

    // A session that can no longer be opened ends its download as failed,
    // without a closing table that would pass it off as whole.
    sink.state = session::TRANSFER_OK; // as the engine does at the next message
    // The emptied configuration keeps the session from being opened, but its directory stays, so
    // its handle is still found.
    rig.root().writeFile(nivra::Common::SESSION_DIR + "ES.002/configuration.bin", QByteArray());
    writes = download(sessionHandle(QStringLiteral("ES.002")));
    ASSERT_FALSE(writes.isEmpty());
    // The reply was sent before the session was opened and so still reports success; the PC can
    // tell the failure only by the closing table that does not come.
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, read<paldo::ALDO_MSG_DOWNLOAD>(writes.at(0)).status);
    EXPECT_NE(paldo::ALDO_TBL_TYPE_FIN, u16At(writes.last(), 0));
    EXPECT_EQ(1, log.count("PALDO_logger", "ERROR", "Failed to open session ES.002 for download."));
    EXPECT_EQ(1, log.count("PALDO_logger", "ERROR", "Transfer failed."));
}

// The steps follow the state of one meltra: no session, a pending one, an active one, and at last
// meltra stopped. Each changes what erase and the clock may do.
TEST_F(PALDOStorageTest, EraseAndClockSpareTheRecordingSession)
{
    storeSession(QStringLiteral("ES.001"), QStringLiteral("Main feeder"));
    storeSession(QStringLiteral("ES.002"), QStringLiteral("Pump"));
    screenshot(QStringLiteral("screenshot-1.png"), 1234);
    const QString shot = screenshot(QStringLiteral("screenshot-2.png"), 10);

    // Reading the clock needs no lock; the offset is east positive.
    auto time = [this] {
        // Etc zone names count the other way round: GMT+5 lies five hours west of Greenwich, hence
        // the offset of -300 minutes. The lambda ends the zone before anything else runs.
        const nivra_test::ScopedTimeZone zone("Etc/GMT+5");
        return dateTime(false);
    }();
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, time.status);
    EXPECT_EQ(-300, time.utcOffsetMinutes);
    // -300 is 0xfed4 in 16 bits and goes out low byte first, as d4 fe at offset 20.
    EXPECT_EQ(QByteArray::fromHex("d4fe"), paldo::recordBytes(time).mid(20, 2));
    EXPECT_LT(std::abs(session::fileTimeToQDateTime(time.time).secsTo(QDateTime::currentDateTimeUtc())), 60);

    // Both requests change the unit and are refused without the lock, though reading the clock was
    // just answered.
    EXPECT_EQ(paldo::ALDO_STATUS_NOT_LOCKED, erase(sessionHandle(QStringLiteral("ES.001"))));
    EXPECT_EQ(paldo::ALDO_STATUS_NOT_LOCKED, dateTime(true, QDateTime::currentDateTimeUtc()).status);
    ASSERT_NO_FATAL_FAILURE(lock());

    // Times the DSP clock cannot hold are refused before anything is asked.
    for (const QDateTime& outside : {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC),
                                     QDateTime(QDate(2136, 3, 1), QTime(0, 0), Qt::UTC)}) {
        SCOPED_TRACE(outside.toString(Qt::ISODate).toStdString());
        time = dateTime(true, outside);
        // The refusal clears the time but leaves the set flag as sent.
        EXPECT_EQ(paldo::ALDO_STATUS_REFUSED, time.status);
        EXPECT_EQ(0u, time.time.high | time.time.low);
        EXPECT_EQ(1u, time.setClock);
    }
    EXPECT_EQ(2, log.count("PALDO_logger", "ERROR", "Failed to set and/or synchronize time."));
    time = dateTime(true, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, time.status);
    EXPECT_NE(0u, time.time.high);

    ASSERT_NO_FATAL_FAILURE(startSession(QStringLiteral("Recording")));
    // Polled because the start request is sent without waiting for its outcome. The pending state
    // lasts until the start three seconds ahead.
    ASSERT_TRUE(nivra_test::waitFor([&] { return sessionState() == session::SESSION_STATE_PENDING; }, 5000));
    time = dateTime(true, QDateTime::currentDateTimeUtc());
    // A session that only waits for its start already blocks the clock, since moving the clock
    // would shift that start.
    EXPECT_EQ(paldo::ALDO_STATUS_REFUSED, time.status);
    EXPECT_EQ(0u, time.time.high | time.time.low);
    EXPECT_EQ(0, time.utcOffsetMinutes);
    EXPECT_EQ(1, log.count("PALDO_logger", "WARN", "Active or pending session, no time setting allowed!"));

    ASSERT_TRUE(nivra_test::waitFor([&] { return sessionState() == session::SESSION_STATE_ACTIVE; }, 8000));
    const uint32_t recording = sessionHandle(QStringLiteral("Recording"));
    // A handle of 0 would turn the next request into an erase of everything.
    ASSERT_NE(0u, recording);
    EXPECT_EQ(paldo::ALDO_STATUS_REFUSED, erase(recording));
    // The running session protects only itself; other sessions and screenshots can be erased
    // meanwhile.
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, erase(sessionHandle(QStringLiteral("ES.002"))));
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, erase(inodeOf(shot)));
    EXPECT_FALSE(QFileInfo::exists(shot));
    EXPECT_FALSE(QFileInfo::exists(rig.root()(nivra::Common::SESSION_DIR + "ES.002")));
    EXPECT_EQ(paldo::ALDO_STATUS_NO_SUCH_HANDLE, erase(0x7FFFFFF0));

    // Handle 0 erases what is left, here ES.001 and the first screenshot. It passes over the
    // recording session and still reports done.
    EXPECT_EQ(paldo::ALDO_STATUS_DONE, erase(0));
    EXPECT_EQ(QStringList({"Recording"}),
              QDir(rig.root()(nivra::Common::SESSION_DIR)).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
    EXPECT_EQ(QStringList(), QDir(rig.root()(nivra::Common::SCREENSHOT_DIR)).entryList(QDir::Files));
    // Meltra must still be recording: finding the directory in place would not show that.
    EXPECT_EQ(session::SESSION_STATE_ACTIVE, sessionState());

    // Without the session state a single erase goes nowhere: meltra would
    // end the session it is asked to remove.
    storeSession(QStringLiteral("ES.003"), QStringLiteral("Later"));
    guiClient.reset();
    // With meltra gone the consumer cannot learn whether a session is running, so both the single
    // erase and the erase of everything must fail and leave the files as they are.
    ASSERT_TRUE(rig.stop(QStringLiteral("meltra")));
    EXPECT_EQ(paldo::ALDO_STATUS_ERASE_FAILED, erase(sessionHandle(QStringLiteral("ES.003"))));
    EXPECT_TRUE(QFileInfo::exists(rig.root()(nivra::Common::SESSION_DIR + "ES.003")));
    EXPECT_EQ(paldo::ALDO_STATUS_ERASE_FAILED, erase(0));
    EXPECT_TRUE(QFileInfo::exists(rig.root()(nivra::Common::SESSION_DIR + "ES.003")));
}

// A session started before a study was chosen is named with the empty
// prefix of no study: the PC's directory lists it, and it can be erased.
TEST_F(PALDOStorageTest, ASessionOfNoStudyIsInTheDirectoryAndErased)
{
    // A name starting with a dot is hidden on Unix, and a QDir listing omits it unless
    // QDir::Hidden is asked for.
    storeSession(QStringLiteral(".001"), QStringLiteral("No study"));
    storeSession(QStringLiteral("ES.002"), QStringLiteral("Pump"));
    ASSERT_NO_FATAL_FAILURE(lock());
    const auto directory =
        paldo::makeAldoMessage<paldo::ALDO_MSG_CAMPAIGN_DIRECTORY>(paldo::ALDO_MSG_TYPE_CAMPAIGN_DIRECTORY);
    const QList<QByteArray> writes = send(directory);
    ASSERT_EQ(3, writes.size());
    QStringList listed;
    for (int i = 1; i < writes.size(); ++i) {
        const auto info = read<paldo::ALDO_TBL_CAMPAIGN_INFO>(writes.at(i));
        listed << QString::fromUtf16(info.text) + "/" + QString::fromUtf16(info.description);
        EXPECT_EQ(sessionHandle(QString::fromUtf16(info.text)), info.handle);
        EXPECT_EQ(session::SESSION_STATE_DONE, info.state);
    }
    // Not sorted here, so the order counts too: the name with the dot comes before the other.
    EXPECT_EQ(QStringList({".001/No study", "ES.002/Pump"}), listed);

    EXPECT_EQ(paldo::ALDO_STATUS_DONE, erase(sessionHandle(QStringLiteral(".001"))));
    // Only the named session may go, and its neighbour has to remain.
    EXPECT_FALSE(QFileInfo::exists(rig.root()(nivra::Common::SESSION_DIR + ".001")));
    EXPECT_TRUE(QFileInfo::exists(rig.root()(nivra::Common::SESSION_DIR + "ES.002")));
}

} // namespace
