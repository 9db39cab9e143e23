#pragma once

#include "ipc/ipcclient.h"
#include "ipc/ipcmessage.h"
#include "kova/kovastructures.h"
#include "meltra/clocksynchronizer.h"
#include "meltra/statusconfigfile.h"
#include "shared/initsingleton.h"
#include "system/configurationhandler.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QString>

class QTimer;

namespace meltra {

// Brings the DSP into service and keeps it there. At start it asks the DSP
// for its status, its clock (setting the system clock from it, or the DSP
// clock from the last known good time), its device information, and sends
// it the held DSP configuration; then it announces dspWasInitialized(). It
// climbs the recovery ladder when the DSP stops answering (repeat, re-flash
// and reset, give up) and does its share of a factory reset. The status
// configuration file, the clock and the recovery's hardware steps are its
// parts; the state changes only in enterState(), which logs each change.
//
// It never talks to the DSP bridge: every step is an IPC request to meltra's
// own server under the status manager's identity, so its DSP traffic is
// queued and numbered with everybody else's. Lives on meltra's event-loop
// thread; the class lock is recursive because the steps call each other.
class StatusManager : public QObject, public shared::InitSingletonT<StatusManager>
{
    Q_OBJECT

public:
    enum State {
        STATE_NOT_STARTED = 0,
        STATE_GET_DSP_STATUS = 1,
        STATE_GET_DSP_DATE_TIME = 2,
        STATE_SET_DSP_DATE_TIME = 3,
        STATE_GET_DEVICE_INFO = 4,
        STATE_SET_DSP_CONFIG = 5,
        STATE_DSP_INITIALIZED = 6,
        STATE_DSP_RECOVERING = 7,
        STATE_DSP_NOT_RESPONDING = 8,
        STATE_RESET_TO_FACTORY = 9,
    };
    static constexpr int NO_SAVED_STATE = 10;

    static constexpr int DSP_RESPONSE_TIMEOUT_MSEC = 600;
    // Time-outs that only repeat the request; the next one starts recovery.
    static constexpr int MAX_DSP_RESPONSE_TIMEOUTS = 5;
    static constexpr int DSP_RESET_PULSE_USEC = 1000;
    static constexpr int DSP_REBOOT_WAIT_SEC = 10;
    static constexpr int DSP_TIME_INVALID_NOTIFICATION_DELAY_MSEC = 7000;
    // The status configuration file (StatusConfigFile::defaultPath()).
    static const QString& statusConfigPath();

    // The waits of the ladder. Tests shorten them; off-device (NIVRA_ROOT
    // set) MELTRA_DSP_RESPONSE_TIMEOUT_MSEC and MELTRA_DSP_REBOOT_WAIT_MSEC
    // do the same for a whole meltra.
    struct Timings
    {
        int responseTimeoutMsec = DSP_RESPONSE_TIMEOUT_MSEC;
        int resetPulseUsec = DSP_RESET_PULSE_USEC;
        int rebootWaitMsec = DSP_REBOOT_WAIT_SEC * 1000;
        int invalidTimeNotificationDelayMsec = DSP_TIME_INVALID_NOTIFICATION_DELAY_MSEC;
    };

    StatusManager();
    ~StatusManager() override;

    void setTimings(const Timings& timings);
    Timings getTimings() const { return m_timings; }

    // Connects the messaging client; only before start().
    void initialize();
    // Loads the configuration file and begins the sequence; only from
    // STATE_NOT_STARTED.
    void start();

    bool isDspInitialized();
    int getState();
    int getTimeoutCount();
    nivra_system::CONFIGURATION getConfiguration();

    void getInstrumentConfig(nivra_system::INSTRUMENT_CONFIG& out);
    // Stores, saves (without stamping) and announces a new instrument
    // configuration.
    void setInstrumentConfig(const nivra_system::INSTRUMENT_CONFIG& config);

    // A new date and time from outside (or the backup time in recovery):
    // sent to the DSP, whose answer sets the system clock; set directly
    // while the DSP is recovering or given up.
    void setAndSynchronizeDateTime(const kova::KOVA_DATE_TIME& dateTime);

    // Reset, then the sequence again from the status request, without
    // reloading the file.
    void restartDspFirmwareAndInitialize();
    void resetToFactory();

signals:
    void dspWasInitialized();

public slots:
    void processIpcResponse(ipc::IpcMessage message);
    void processIpcEvent(ipc::IpcMessage message);
    void processDspResponseTimeout();
    void notifyDspTimeIsInvalid();

private:
    void sendGetDspStatusRequest();
    void sendGetDateTimeRequest();
    void sendSetDateTimeRequest();
    void sendGetDeviceInfoRequest();
    void sendSetDspConfigRequest();

    void processGetDspStatusResponse(const kova::KOVA_DSP_STATUS& status);
    void processGetDateTimeResponse(const kova::KOVA_DATE_TIME& dateTime);
    void processSetDateTimeResponse(const kova::KOVA_DATE_TIME& dateTime);
    void processGetDeviceInfoRequest(const kova::KOVA_RES_GET_DEVICE_INFO& info);
    void processSetDspConfigResponse(const kova::KOVA_DSP_CONFIG& config);

    // Sets the system clock and announces it when that worked.
    void synchronizeSystemTime(const kova::KOVA_DATE_TIME& dateTime);
    void reflashDspFirmware();
    // The one place that changes m_state.
    void enterState(State next);
    static const char* stateName(int state);

    // Hands the answer to `handler` when it is the `expected` answer with a
    // whole record; only then is the DSP timer stopped.
    template <class Record>
    bool dispatch(const ipc::IpcMessage& message, ipc::IPC_MSG expected,
                  void (StatusManager::*handler)(const Record&));
    void startDspTimer();
    void stopDspTimer();
    void publishSimpleEvent(ipc::IPC_MSG id);
    void logWrongState(const char* attempt);

    ipc::IpcClient m_client;
    State m_state;
    StatusConfigFile m_file;
    ClockSynchronizer m_clock;
    QRecursiveMutex m_lock;
    int m_timeoutCount;
    QTimer* m_dspTimer;
    int m_savedState;
    Timings m_timings;
};

} // namespace meltra
