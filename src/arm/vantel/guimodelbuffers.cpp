/*
 * Builds the table of data buffers that the screens read and ties them to the clients that feed
 * them. create() loads the global configuration, or falls back to defaults, and hands parts of it
 * to the table as first values. In the chain, useClient() sets the client for the entries that
 * follow it, and bind() comes once the table is complete. After that the text formatting and the
 * backlight are connected, since both depend on the buffers.
 */
#include "vantel/guimodelbuffers.h"

#include "formatting/datetimeformatting.h"
#include "ipc/ipcclient.h"
#include "ipc/ipcmsg.h"
#include "model/buffers/batterybacklightlink.h"
#include "model/buffers/modeldefaults.h"
#include "model/history/sessionhistorybuffer.h"
#include "model/history/sessionoverviewbuffer.h"
#include "nivra/common.h"
#include "nivra/logging.h"
#include "system/backlightbutton.h"
#include "system/configurationhandler.h"
#include "views/guibuffers.h"

namespace nivra_ui {

namespace {

// The connection check before meltra's first answer: sequences not
// determined, mappings as configured, no inverted polarity.
kova::KOVA_RES_GET_CONNECTION_VERIFICATION initialConnectionVerification()
{
    kova::KOVA_RES_GET_CONNECTION_VERIFICATION record{};
    record.voltageSequence = 3;
    record.currentSequence = 3;
    record.voltageMappingStatus = 3;
    record.voltageMapping[0] = 0;
    record.voltageMapping[1] = 1;
    record.voltageMapping[2] = 2;
    record.currentMappingStatus = 3;
    record.currentMapping[0] = 0;
    record.currentMapping[1] = 1;
    record.currentMapping[2] = 2;
    record.polarityStatus = 3;
    return record;
}

// The ring's own reset() empties it; the singleton's releases it.
void releaseLiveTrend()
{
    thread::LockGuard guard(LiveTrendBuffer::getClassLock());
    LiveTrendBuffer::BASE_InitSingleton_OF_ModelCircularBuffer::reset();
}

} // namespace

void GuiModelBuffers::create(ipc::IpcClient& meltra, ipc::IpcClient& voltis, ipc::IpcClient& brisko)
{
    QString directory = nivra::Common::CONFIG_DIR;
    // Trailing slashes go first, so "/a/b" and "/a/b//" both give a path with a single slash
    // before the file name.
    while (directory.endsWith(QLatin1Char('/')))
        directory.chop(1);
    const QString path = QStringLiteral("%1/%2").arg(directory, nivra_system::ConfigurationHandler::FILE_NAME);
    NLOG_INFO(nivra::loggers::VANTEL, "Loading global configuration from file \"" << path << "\".");
    nivra_system::CONFIGURATION configuration;
    nivra_system::setDefaultConfiguration(configuration);
    m_configurationLoaded = nivra_system::ConfigurationHandler::loadConfiguration(path, configuration);
    if (!m_configurationLoaded) {
        NLOG_WARN(nivra::loggers::VANTEL, "Could not load the global configuration file \"" << path << "\".");
        NLOG_WARN(nivra::loggers::VANTEL, "Setting default configuration values.");
        // Set a second time, so that nothing a failed load may have written into the structure
        // stays in it.
        nivra_system::setDefaultConfiguration(configuration);
    }

    // What the screens read until voltis answers. A zeroed record alone would show as a flat
    // battery, so the capacity starts at 100.
    nivra_system::BATTERY_STATUS battery{};
    battery.capacityPercent = 100;
    battery.chargeState = 2;

    m_table.useClient(&meltra)
        .mirror<ipc::IPC_MSG_GET_DSP_CONFIG>(configuration.dspConfig)
        .mirror<ipc::IPC_MSG_GET_DSP_PROBE_INFO>(kova::DEFAULT_DSP_PROBE_CONFIG)
        .mirror<ipc::IPC_MSG_GET_MEASUREMENT>(model::DEFAULT_METERS_ENERGY)
        .addCustom(
            [](ipc::IpcClient* client) {
                LiveTrendBuffer* trend = nullptr;
                {
                    // The lock covers both making and sizing the ring, so a thread that takes it
                    // finds no ring without its capacity. It is dropped before initialize() is
                    // called with the client.
                    thread::LockGuard guard(LiveTrendBuffer::getClassLock());
                    trend = LiveTrendBuffer::createInstance();
                    trend->setCapacity(LIVE_TREND_CAPACITY);
                }
                trend->initialize(0, {ipc::IPC_MSG_EVENT_LIVE_DATA}, client);
            },
            &releaseLiveTrend)
        .mirror<ipc::IPC_MSG_GET_LOGGING_SESSION_STATUS>()
        // Made when a screen first asks for it; released in this place.
        .addCustom([](ipc::IpcClient*) {}, &model::BufferTable::releaseBuffer<model::SessionHistoryBuffer>)
        .addCustom(
            [](ipc::IpcClient*) {
                thread::LockGuard guard(model::SessionOverviewBuffer::getClassLock());
                model::SessionOverviewBuffer::createInstance()->clear();
            },
            &model::BufferTable::releaseBuffer<model::SessionOverviewBuffer>)
        .useClient(&voltis)
        .mirror<ipc::IPC_MSG_GET_BATTERY_STATUS>(battery)
        .useClient(&meltra)
        .mirror<ipc::IPC_MSG_GET_INSTRUMENT_CONFIG>(configuration.instrumentConfig)
        // Asked for when a screen checks the connections.
        .mirror<ipc::IPC_MSG_GET_CONNECTION_VERIFICATION>(initialConnectionVerification(),
                                                          model::BufferTable::FirstValue::AskedLater)
        .useClient(&brisko)
        .mirror<ipc::IPC_MSG_GET_NETWORK_INTERFACE_STATUS>();
    m_table.bind(nullptr);
    // Takes a snapshot at each call instead of keeping a pointer, so the texts follow later
    // changes of the configuration and hold on to no buffer.
    formatting::setInstrumentConfigSource(
        [] { return model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG); });
    // The display dims on battery and wakes to the power source it is on.
    model::BatteryBacklightLink::attach(*nivra_system::BacklightButton::getInstance());
}

void GuiModelBuffers::release()
{
    // The formatting lets go of its source first, because that source reads the instrument
    // configuration buffer, which the next call releases.
    formatting::setInstrumentConfigSource(nullptr);
    m_table.release();
}

} // namespace nivra_ui
