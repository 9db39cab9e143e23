#pragma once

#include "ipc/ipcclient.h"
#include "model/basicreadings.h"
#include "model/buffers/buffertable.h"
#include "model/measurementenums.h"
#include "model/powerreadings.h"
#include "model/thdreadings.h"
#include "shared/initsingleton.h"
#include "system/instrumentconfig.h"
#include "webrin/statuspage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSocketNotifier;
#include <QTcpServer>

#include <array>

class QTcpSocket;

namespace webrin {

class Webrin;
typedef shared::InitSingletonT<Webrin> BASE_InitSingleton_OF_Webrin;

// The web status service: a small HTTP/1.0 server that answers one page of
// live readings, instrument data and logging status. On every request it
// gathers the records of the page from the data mirrored from meltra and
// has StatusPage turn them into HTML.
class Webrin : public QTcpServer, public BASE_InitSingleton_OF_Webrin
{
    Q_OBJECT

public:
    static constexpr quint16 DEFAULT_HTTP_PORT = 80;
    // How long an answered connection stays open before it is closed.
    static constexpr int CLOSE_DELAY_MS = 1000;
    // A request line must end within this many bytes and arrive within this
    // time; otherwise the connection is closed, so that a client cannot grow
    // the server's memory or hold a connection for ever.
    static constexpr int DEFAULT_MAX_REQUEST_LINE_BYTES = 8192;
    static constexpr int DEFAULT_REQUEST_TIMEOUT_MS = 10000;
    // While connections cannot be accepted (the process is out of file
    // descriptors or memory), accepting pauses this long between attempts.
    static constexpr int ACCEPT_PAUSE_MS = 250;

    Webrin();
    ~Webrin() override;

    // Makes the compiled-in page templates available; first thing in main.
    static void registerResources();
    // The listening port: WEBRIN_HTTP_PORT when set (off the instrument),
    // else 80.
    static quint16 httpPort();
    // Both limits apply to connections accepted afterwards (tests shorten them).
    static void setRequestLimits(int maxRequestLineBytes, int requestTimeoutMs);

    void initialize();
    // False (after the error line) when the port cannot be bound.
    bool start();

    QByteArray buildPageResponse() const;
    QByteArray buildNotFoundResponse() const;

    // What the page shows now.
    PageRecords gatherRecords() const;

    // The page and its parts from the records of now.
    QString buildPage() const;
    QString buildInstrumentTable() const;
    QString buildChannelHeader(model::CHANNEL channel) const;
    QString buildReadingCell(model::READING reading) const;
    QString buildThdCell(model::READING reading) const;
    QString buildPowerCell(model::READING reading) const;
    QString buildMeterTable() const;
    QString buildPowerTable() const;
    QString buildLoggerTable() const;

public slots:
    void readClient();
    void discardClient();
    void updateLiveData();
    void onUpdatedDspConfiguration();
    void onUpdatedProbeConfiguration();
    void onUpdatedInstrumentConfiguration();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void acceptConnections();

    // The basic, THD and power readings, in the order they are updated.
    std::array<model::MeasurementReadingContainer*, 3> liveContainers();
    void updateRanges();
    // A reading of `container`; false when the container does not hold it.
    static bool gatherReading(const model::MeasurementReadingContainer& container, model::READING reading,
                              ReadingRecord& record);
    static ChannelRecord gatherChannel(model::CHANNEL channel);
    static LoggerRecord gatherLogger();
    static QByteArray httpAnswer(const QString& head, const QString& body);

    ipc::IpcClient m_ipcClient;
    // Everything the page shows from meltra.
    model::BufferTable m_buffers;
    // Accepting is ours rather than the base class's, which retries a
    // failed accept at once for as long as the failure lasts.
    QSocketNotifier* m_acceptNotifier = nullptr;
    bool m_acceptFailing = false;
    model::BasicReadings m_basicReadings;
    model::ThdReadings m_thdReadings;
    model::PowerReadings m_powerReadings;

    PageTemplates m_templates;

    nivra_system::INSTRUMENT_CONFIG m_instrumentConfig;
    bool m_firstInstrumentConfigUpdate;
};

} // namespace webrin
