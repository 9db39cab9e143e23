/*
 * Answers HTTP requests with a status page built from data mirrored over IPC, and with a 404 for
 * other request lines. The constructor declares the mirrored messages, initialize() loads the
 * templates and binds the mirror, and start() then opens the port. From there two paths run on the
 * event loop: buffer updates push ranges and values into three reading containers, while
 * acceptConnections(), incomingConnection() and readClient() carry a connection to its answer. The
 * two meet in gatherRecords(), which copies what the page needs out of the containers and buffers
 * and hands it to StatusPage.
 */
#include "webrin/webrin.h"

#include "formatting/datetimeformatting.h"
#include "formatting/valueformatting.h"
#include "ipc/ipcendpoints.h"
#include "ipc/ipcmessage.h"
#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/ipcbuffers.h"
#include "model/buffers/modeldefaults.h"
#include "model/measured.h"
#include "model/measurementchannel.h"
#include "model/measurementreading.h"
#include "model/measurementtype.h"
#include "nivra/logging.h"
#include "session/loggingsession.h"
#include "system/instrumentmodel.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <sys/socket.h>
#include <unistd.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initWebrinResources()
{
    // The name must match the resource collection built into the program. Resources linked in from
    // a static library are not registered by themselves, so without this call the templates could
    // not be opened.
    Q_INIT_RESOURCE(webrin);
}

namespace webrin {

namespace {

// Marks a connection whose request line has been answered.
const char* const ANSWERED_PROPERTY = "webrinAnswered";

// The version digits are left out, so HTTP/1.0 and HTTP/1.1 both match. The blank after the slash
// ties the match to the root path: "GET /logo HTTP/1.1" does not contain this text and gets the
// 404.
const QString PAGE_REQUEST = QStringLiteral("GET / HTTP/");
// httpAnswer() puts the byte count of the body in %1. The empty line at the end separates head and
// body and has to stay last.
const QString PAGE_HEAD = QStringLiteral(
    "HTTP/1.0 200 Ok\r\nContent-Type: text/html; charset=\"utf-8\"\r\nContent-Length: %1\r\nConnection: close\r\n\r\n");
const QString NOT_FOUND_HEAD =
    QStringLiteral("HTTP/1.0 404 Not Found\r\nContent-Length: %1\r\nConnection: close\r\n\r\n");
const QString NOT_FOUND_BODY = QStringLiteral(
    "<html><head><title>Tarvo 4719 Online</title></head><body><h1>404 Not Found</h1></body></html>\r\n");

// The page's reading cells: at most four integer digits, no unit in the
// value text, sign kept, ASCII dashes for an unknown value.
const int CELL_MAX_DIGITS = 4;

// Both limits are shared by the whole process and start at the class defaults; setRequestLimits()
// replaces them.
int s_maxRequestLineBytes = Webrin::DEFAULT_MAX_REQUEST_LINE_BYTES;
int s_requestTimeoutMs = Webrin::DEFAULT_REQUEST_TIMEOUT_MS;

// Compares type ids with the six power factor types, full and fundamental. A new power factor type
// has to be added here as well, or its record will not carry the powerFactor mark.
bool isPowerFactor(const model::MeasurementType& type)
{
    const int id = type.getId();
    return id == model::Measured::POWER_FACTOR_FR.getId() || id == model::Measured::POWER_FACTOR_IC.getId() ||
           id == model::Measured::POWER_FACTOR_COMBINED.getId() ||
           id == model::Measured::FUNDAMENTAL_POWER_FACTOR_FR.getId() ||
           id == model::Measured::FUNDAMENTAL_POWER_FACTOR_IC.getId() ||
           id == model::Measured::FUNDAMENTAL_POWER_FACTOR_COMBINED.getId();
}

QString peerText(const QTcpSocket* socket)
{
    return socket->peerAddress().toString();
}

} // namespace

Webrin::Webrin()
    : m_ipcClient(true)
    , m_instrumentConfig()
    , m_firstInstrumentConfigUpdate(true)
{
    // Each mirrored message is paired with the value its buffer starts from; the logging session
    // is given none here. A message that gatherRecords() or an update slot relies on has to be
    // listed in this chain.
    m_buffers.mirror<ipc::IPC_MSG_GET_DEVICE_INFO>(kova::KOVA_RES_GET_DEVICE_INFO())
        .mirror<ipc::IPC_MSG_GET_DSP_CONFIG>(kova::DEFAULT_DSP_CONFIG)
        .mirror<ipc::IPC_MSG_GET_DSP_PROBE_INFO>(kova::DEFAULT_DSP_PROBE_CONFIG)
        .mirror<ipc::IPC_MSG_GET_INSTRUMENT_CONFIG>(nivra_system::DEFAULT_INSTRUMENT_CONFIG)
        .mirror<ipc::IPC_MSG_GET_MEASUREMENT>(model::DEFAULT_METERS_ENERGY)
        .mirror<ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS>();
}

Webrin::~Webrin()
{
    // Connections still open are dropped while the server is whole.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
        // Deleting an open socket can emit disconnected, which would run discardClient() on an
        // object already being destroyed. Cutting the signals first prevents that. Left to the
        // base class, the sockets would go only after the members of Webrin.
        socket->disconnect(this);
        delete socket;
    }
    // The formatting source reads a snapshot from the buffers, so it is taken away before they are
    // released. An exception must not leave a destructor; it is logged here before the process
    // aborts.
    try {
        formatting::setInstrumentConfigSource(nullptr);
        m_buffers.release();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
        std::abort();
    }
}

void Webrin::registerResources()
{
    initWebrinResources();
}

quint16 Webrin::httpPort()
{
    const QByteArray setting = qgetenv("WEBRIN_HTTP_PORT");
    if (setting.isEmpty())
        return DEFAULT_HTTP_PORT;
    // The conversion fails for text and for numbers beyond 16 bits: " 8080 " is trimmed and gives
    // 8080, while "70000" or "http" leaves ok false and falls back to the default. "0" converts,
    // and listen() then lets the system pick a free port.
    bool ok = false;
    const quint16 port = setting.trimmed().toUShort(&ok);
    if (!ok) {
        NLOG_WARN(nivra::loggers::WEBRIN,
                  "WEBRIN_HTTP_PORT " << setting << " is not a port number, using " << DEFAULT_HTTP_PORT);
        return DEFAULT_HTTP_PORT;
    }
    return port;
}

void Webrin::setRequestLimits(int maxRequestLineBytes, int requestTimeoutMs)
{
    s_maxRequestLineBytes = maxRequestLineBytes;
    s_requestTimeoutMs = requestTimeoutMs;
}

void Webrin::initialize()
{
    m_templates = PageTemplates::load();
    NLOG_INFO(nivra::loggers::WEBRIN, "HTML files initialized.");

    ipc::registerMetaTypes();

    m_basicReadings.ensureReadingsCreated();
    m_thdReadings.ensureReadingsCreated();
    m_powerReadings.ensureReadingsCreated();

    m_ipcClient.connectToServer(ipc::IPC_ORIGIN_CLIENT_TOMREL,
                                ipc::localEndpoint(ipc::ENDPOINT_REQUESTS_MELTRA).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_RESPONSES_TOMREL_TO_MELTRA).c_str(),
                                ipc::localEndpoint(ipc::ENDPOINT_EVENTS_MELTRA).c_str());

    m_buffers.bind(&m_ipcClient);
    // The lambda takes a new snapshot at each call, so formatted text follows the current
    // instrument configuration without being told about changes.
    formatting::setInstrumentConfigSource([] { return model::BufferTable::snapshot<model::InstrumentConfigBuffer>(); });

    connect(model::DspConfigBuffer::getInstance(), &model::ModelBufferBase::updated, this,
            &Webrin::onUpdatedDspConfiguration);
    connect(model::ProbeConfigBuffer::getInstance(), &model::ModelBufferBase::updated, this,
            &Webrin::onUpdatedProbeConfiguration);
    connect(model::InstrumentConfigBuffer::getInstance(), &model::ModelBufferBase::updated, this,
            &Webrin::onUpdatedInstrumentConfiguration);
    connect(model::LiveReadingsBuffer::getInstance(), &model::ModelBufferBase::updated, this, &Webrin::updateLiveData);
    NLOG_INFO(nivra::loggers::WEBRIN, "IPC communication initialized.");
}

bool Webrin::start()
{
    const quint16 port = httpPort();
    if (!listen(QHostAddress::AnyIPv4, port) || !isListening()) {
        NLOG_ERROR(nivra::loggers::WEBRIN, "Server could not be started on port " << port << " .");
        return false;
    }
    // Stops Qt's own accepting but keeps the socket listening, so that m_acceptNotifier alone
    // reacts to new connections. This has to follow listen(), which creates the descriptor the
    // notifier watches. Deleting the previous notifier is a no-op on the first start.
    pauseAccepting();
    delete m_acceptNotifier;
    m_acceptNotifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &Webrin::acceptConnections);
    // Asks for both configurations at once, since updateRanges() works from them; their arrival
    // triggers the update slots connected in initialize().
    m_ipcClient.postRequest(ipc::IPC_MSG_GET_DSP_CONFIG);
    m_ipcClient.postRequest(ipc::IPC_MSG_GET_DSP_PROBE_INFO);
    return true;
}

void Webrin::acceptConnections()
{
    // A bounded batch per wake-up keeps a burst of connections from holding
    // the loop.
    for (int i = 0; i < 64; ++i) {
        const int descriptor =
            ::accept4(static_cast<int>(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            if (m_acceptFailing)
                NLOG_INFO(nivra::loggers::WEBRIN, "Accepting connections again.");
            m_acceptFailing = false;
            incomingConnection(descriptor);
            continue;
        }
        // Copied straight away, because the logging calls below may change errno.
        const int error = errno;
        // These two concern only the one attempt, so the loop goes on to the next waiting
        // connection. EAGAIN means that the backlog is empty and ends the batch normally.
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        // The connection stays waiting in the backlog and the listening
        // socket stays readable: trying again at once would only spin.
        if (!m_acceptFailing)
            NLOG_ERROR(nivra::loggers::WEBRIN, "Could not accept a connection, ERRNO : "
                                                   << error << "; trying again every " << ACCEPT_PAUSE_MS << " ms.");
        // Keeps a lasting failure to one error line: later failed attempts find the flag set and
        // stay silent until an accept succeeds and clears it.
        m_acceptFailing = true;
        m_acceptNotifier->setEnabled(false);
        // The notifier is the timer's context object, so if it is deleted during the pause the
        // callback is dropped with it instead of running on a dangling pointer.
        QTimer::singleShot(ACCEPT_PAUSE_MS, m_acceptNotifier,
                           [notifier = m_acceptNotifier] { notifier->setEnabled(true); });
        return;
    }
}

void Webrin::incomingConnection(qintptr descriptor)
{
    // Being a child of the server is what lets the destructor find connections that are still
    // open.
    QTcpSocket* socket = new QTcpSocket(this);
    // Qt stops reading from the connection once this much is buffered, so an
    // endless request line cannot grow memory; readClient then drops it.
    socket->setReadBufferSize(s_maxRequestLineBytes);
    connect(socket, &QTcpSocket::readyRead, this, &Webrin::readClient);
    connect(socket, &QTcpSocket::disconnected, this, &Webrin::discardClient);
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        NLOG_ERROR(nivra::loggers::WEBRIN,
                   "Could not set socket descriptor for peer " << peerText(socket) << ", closing connection.");
        delete socket;
        // The socket did not take the descriptor over; it is still ours.
        ::close(static_cast<int>(descriptor));
        return;
    }
    NLOG_INFO(nivra::loggers::WEBRIN, "Connected peer " << peerText(socket));

    // The socket is the context object, so the timer ends with it and the captured pointer is not
    // used after deletion. An answered connection is left to the close timer of readClient().
    QTimer::singleShot(s_requestTimeoutMs, socket, [socket] {
        if (socket->property(ANSWERED_PROPERTY).toBool())
            return;
        NLOG_WARN(nivra::loggers::WEBRIN, "No request from peer " << peerText(socket) << " within "
                                                                  << s_requestTimeoutMs << " ms, closing connection.");
        socket->abort();
    });
}

void Webrin::readClient()
{
    QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    // Without a full line there is nothing to decide yet, and a later readyRead brings the method
    // back. With the default limit, 8191 bytes without a line end keep waiting, while 8192 end the
    // connection if it is unanswered.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= s_maxRequestLineBytes) {
            if (socket->property(ANSWERED_PROPERTY).toBool()) {
                // Header lines of an answered request: nothing reads them.
                socket->read(socket->bytesAvailable());
            } else {
                NLOG_WARN(nivra::loggers::WEBRIN, "Request line of peer " << peerText(socket) << " exceeds "
                                                                          << s_maxRequestLineBytes
                                                                          << " bytes, closing connection.");
                socket->abort();
            }
        }
        return;
    }

    // Latin-1 maps each byte to one character, so arbitrary bytes from the client convert without
    // a decoding error.
    const QString line = QString::fromLatin1(socket->readLine());
    const QByteArray answer = line.contains(PAGE_REQUEST) ? buildPageResponse() : buildNotFoundResponse();
    socket->write(answer);
    socket->flush();
    // Set once the answer is written, so that the request timer leaves the connection alone while
    // the close delay runs.
    socket->setProperty(ANSWERED_PROPERTY, true);
    QTimer::singleShot(CLOSE_DELAY_MS, socket, &QTcpSocket::close);

    // Writing can reveal that the peer has gone. There is then nothing to wait for, and the socket
    // is released without the close delay.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        NLOG_WARN(nivra::loggers::WEBRIN, "Connection with client closed - connection lost");
    }
}

void Webrin::discardClient()
{
    QTcpSocket* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    socket->close();
    // The socket is still emitting the signal that led here, so it may only be deleted once
    // control is back in the event loop.
    socket->deleteLater();
}

QByteArray Webrin::httpAnswer(const QString& head, const QString& body)
{
    // Content-Length counts bytes, not characters: a body of "°C" has two characters but three
    // UTF-8 bytes, so the head says 3. Only the head goes through arg(), which leaves any percent
    // sign in the body alone.
    const QByteArray bytes = body.toUtf8();
    return head.arg(bytes.size()).toUtf8() + bytes;
}

QByteArray Webrin::buildPageResponse() const
{
    return httpAnswer(PAGE_HEAD, buildPage());
}

QByteArray Webrin::buildNotFoundResponse() const
{
    return httpAnswer(NOT_FOUND_HEAD, NOT_FOUND_BODY);
}

std::array<model::MeasurementReadingContainer*, 3> Webrin::liveContainers()
{
    return {{&m_basicReadings, &m_thdReadings, &m_powerReadings}};
}

void Webrin::updateRanges()
{
    const kova::KOVA_DSP_CONFIG dspConfig = model::BufferTable::snapshot<model::DspConfigBuffer>();
    const kova::KOVA_DSP_PROBE_CONFIG probeConfig = model::BufferTable::snapshot<model::ProbeConfigBuffer>();
    // The configurations are copied before any lock is taken, and each container is locked on its
    // own. gatherReading() takes the same mutex, so it sees a container either before or after its
    // update, never halfway.
    for (model::MeasurementReadingContainer* container : liveContainers()) {
        QMutexLocker lock(&container->mutex());
        container->updateRanges(dspConfig, &probeConfig);
    }
}

void Webrin::updateLiveData()
{
    // Ranges go first, so that the new values meet containers already set to the current
    // configuration. The lock is released between the two steps.
    updateRanges();
    const kova::KOVA_METERS_ENERGY live = model::BufferTable::snapshot<model::LiveReadingsBuffer>();
    for (model::MeasurementReadingContainer* container : liveContainers()) {
        QMutexLocker lock(&container->mutex());
        container->updateValues(live);
    }
}

void Webrin::onUpdatedDspConfiguration()
{
    updateRanges();
}

void Webrin::onUpdatedProbeConfiguration()
{
    updateRanges();
}

void Webrin::onUpdatedInstrumentConfiguration()
{
    const nivra_system::INSTRUMENT_CONFIG config = model::BufferTable::snapshot<model::InstrumentConfigBuffer>();
    // Colours and labels are shared through model::Measured and set only when they differ from the
    // last configuration. The first update applies both regardless, since a configuration equal to
    // the initial member would otherwise never reach them.
    if (m_firstInstrumentConfigUpdate || config.colorScheme != m_instrumentConfig.colorScheme)
        model::Measured::setColorScheme(config.colorScheme);
    if (m_firstInstrumentConfigUpdate || config.phaseLabels != m_instrumentConfig.phaseLabels)
        model::Measured::setPhaseLabels(config.phaseLabels);
    m_instrumentConfig = config;
    m_firstInstrumentConfigUpdate = false;
}

// ---------------------------------------------------------------------------
// The records of the page, from the mirror

bool Webrin::gatherReading(const model::MeasurementReadingContainer& container, model::READING reading,
                           ReadingRecord& record)
{
    // Held until the record is filled, because found points into the container and an update could
    // change the reading meanwhile. When the reading is missing, the record is left untouched.
    QMutexLocker lock(&container.mutex());
    const model::MeasurementReading* found = container.getReading(reading);
    if (!found)
        return false;
    record.value = formatting::formatReadingValue(*found, CELL_MAX_DIGITS, false, false, true);
    record.unit = formatting::formatReadingUnit(*found);
    record.number = found->getValue();
    record.voltageThd = found->getMeasurementType().getId() == model::Measured::THD_VOLTAGE.getId();
    record.powerFactor = isPowerFactor(found->getMeasurementType());
    return true;
}

ChannelRecord Webrin::gatherChannel(model::CHANNEL channel)
{
    const model::MeasurementChannel& measurementChannel = model::Measured::getMeasurementChannel(channel);
    return ChannelRecord{measurementChannel.getSecondColor(), measurementChannel.getLabel()};
}

LoggerRecord Webrin::gatherLogger()
{
    LoggerRecord logger;
    const model::LoggingSessionBuffer* buffer = model::LoggingSessionBuffer::getInstance();
    // With no session pending or active the default record is returned, with pendingOrActive
    // false, no study type and zero counts.
    if (!buffer || !buffer->getData().isPendingOrActive())
        return logger;
    const session::LoggingSession& session = buffer->getData();
    logger.pendingOrActive = true;
    logger.state = session.getState();
    logger.name = session.getName();
    logger.studyType = session.getDspConfig().studyType;
    logger.plannedStart = formatting::formatDateTimeTwoLines(session.getPlannedStartTime());
    logger.plannedEnd = formatting::formatDateTimeTwoLines(session.getPlannedEndTime());
    logger.trendRecords = session.getMetaTrendEnergy().recordCount;
    logger.demandRecords = session.getMetaDemandEnergy().recordCount;
    logger.storedBytes = session.getStoredByteCount();
    return logger;
}

PageRecords Webrin::gatherRecords() const
{
    PageRecords records;
    records.serialNumber = static_cast<int32_t>(model::BufferTable::snapshot<model::DeviceInfoBuffer>().serialNumber);
    records.answerTime = formatting::formatDateTime(QDateTime::currentDateTime());
    for (model::CHANNEL channel : StatusPage::CHANNELS)
        records.channels[channel] = gatherChannel(channel);
    // Each row ties a container to its list of readings and to the map it fills. The target is a
    // reference, so the loop below writes directly into records.
    const struct
    {
        const model::MeasurementReadingContainer& container;
        const model::READING* readings;
        size_t count;
        std::map<model::READING, ReadingRecord>& target;
    } tables[] = {
        {m_basicReadings, StatusPage::BASIC_READINGS, std::size(StatusPage::BASIC_READINGS), records.basic},
        {m_thdReadings, StatusPage::THD_READINGS, std::size(StatusPage::THD_READINGS), records.thd},
        {m_powerReadings, StatusPage::POWER_READINGS, std::size(StatusPage::POWER_READINGS), records.power},
    };
    for (const auto& table : tables) {
        for (size_t i = 0; i < table.count; ++i) {
            // A new record for each reading keeps fields from carrying over. A reading that is not
            // found gets no map entry, which the page shows as an empty cell.
            ReadingRecord record;
            if (gatherReading(table.container, table.readings[i], record))
                table.target[table.readings[i]] = record;
        }
    }
    records.logger = gatherLogger();
    return records;
}

// ---------------------------------------------------------------------------
// The page and its parts (tests look at the parts)

QString Webrin::buildPage() const
{
    return StatusPage::page(m_templates, gatherRecords());
}

QString Webrin::buildInstrumentTable() const
{
    return StatusPage::instrumentTable(m_templates, gatherRecords());
}

QString Webrin::buildChannelHeader(model::CHANNEL channel) const
{
    return StatusPage::channelHeader(gatherChannel(channel));
}

QString Webrin::buildReadingCell(model::READING reading) const
{
    ReadingRecord record;
    // The cell gets a pointer to the local record, or null when the reading is missing; the record
    // lives until the cell text is built.
    return StatusPage::readingCell(gatherReading(m_basicReadings, reading, record) ? &record : nullptr);
}

QString Webrin::buildThdCell(model::READING reading) const
{
    ReadingRecord record;
    return StatusPage::thdCell(gatherReading(m_thdReadings, reading, record) ? &record : nullptr);
}

QString Webrin::buildPowerCell(model::READING reading) const
{
    ReadingRecord record;
    return StatusPage::powerCell(gatherReading(m_powerReadings, reading, record) ? &record : nullptr);
}

QString Webrin::buildMeterTable() const
{
    return StatusPage::meterTable(m_templates, gatherRecords());
}

QString Webrin::buildPowerTable() const
{
    return StatusPage::powerTable(m_templates, gatherRecords());
}

QString Webrin::buildLoggerTable() const
{
    // Gathers only the session, whereas the meter and power tables above go through a full
    // gatherRecords().
    return StatusPage::loggerTable(m_templates, gatherLogger());
}

} // namespace webrin
