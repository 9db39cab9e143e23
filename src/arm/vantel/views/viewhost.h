#pragma once

#include "views/instrumentmode.h"

#include <QStringList>

#include <functional>

class QKeyEvent;
class QObject;
class QWidget;

namespace ipc {
struct LOCK_DEVICE;
}

namespace model {
class EnergyReadings;
class SessionHistoryBuffer;
}

namespace nivra_ui {

class BaseView;
class MeltraRequests;
class StovikRequests;
class TouchPanel;
class VoltisRequests;

// What a view, page or keyboard may ask of the GUI around it: the mode to
// show, message boxes, modal views, keys it does not take, the status bar,
// the backlight, the live energy, the requests to each service, a
// session's history chart and the touch panel. The main window implements
// it; a view gets it at construction, so a page or keyboard view runs in a
// test with a recording stand-in instead of the whole GUI core.
class ViewHost : public InstrumentMode
{
public:
    virtual ~ViewHost();

    // The window every view opens above (their parent widget).
    virtual QWidget* viewParent() = 0;
    // A new view: from now on it refreshes its status bar whenever the
    // host's does, and rebuilds its live charts when the host resets them.
    virtual void attachView(BaseView* view) = 0;
    // A view came to the top (it is part of what a screenshot shows).
    virtual void viewShown(QWidget* view) = 0;
    // A modal view was accepted or rejected: what waited for it may show.
    virtual void modalViewClosed() = 0;
    // Runs `view` as a blocking dialog above the current one; its result.
    virtual int execModalView(BaseView* view) = 0;
    // Keys a view does not take itself (mode keys, F9, F12, ...).
    virtual void handleKeyPressEvent(QKeyEvent* event) = 0;
    virtual void handleKeyReleaseEvent(QKeyEvent* event) = 0;

    // The one way to ask for a mode; it may change later, from the event
    // loop.
    virtual void requestInstrumentMode(MODE mode) = 0;
    virtual MODE getMode() const = 0;
    // Asks for `mode` and shows `page` (a value of that mode's screen's own
    // page enum) on its screen; the memory screen's pages are the ones
    // other screens open.
    virtual void openScreenPage(MODE mode, int page) = 0;
    // The overlays' own ways out: back to the mode they covered.
    virtual void closeUsbPluginScreen() = 0;
    virtual void closeUiLockScreen() = 0;
    // A screenshot of what shows; with notice to the user (camera, beeps,
    // a message when it could not be written). Whether it was taken.
    virtual bool createScreenShotFile(bool notifyUser) = 0;

    // Message boxes of the catalogue (InfoMessageIds), with the
    // arguments its text names: a blocking box, true when the user
    // accepted it; one queued for the message mode; a queued one withdrawn.
    virtual bool execMessage(int id, const QStringList& arguments = QStringList()) = 0;
    virtual void queueMessage(int id) = 0;
    virtual void closeMessage(int id) = 0;

    // What the GUI core announces, for a view or page that follows it:
    // `slot` runs on each tick of the status bar's clock, or each time a
    // removal of stored sessions has been carried out, while `context`
    // lives.
    virtual void onStatusBarClockTick(QObject* context, std::function<void()> slot) = 0;
    virtual void onSessionRemovalFinished(QObject* context, std::function<void()> slot) = 0;
    // The instrument's serial number as shown to the user; "" where no
    // application runs.
    virtual QString serialNumber() const = 0;

    // A user action: the display lights up again.
    virtual void wakeUpBacklight() = 0;

    // The energy summed from the live readings since the last reset, and
    // that reset together with the live trend's.
    virtual model::EnergyReadings& getLiveEnergyReadings() = 0;
    virtual void resetLiveTrendBufferAndEnergy() = 0;

    // The GUI's own device lock: takes or releases it as the record asks;
    // true when granted. Refused where no application runs.
    virtual bool lockDevice(ipc::LOCK_DEVICE& record) = 0;

    // The requests to each service; null where no application runs.
    virtual MeltraRequests* meltraRequests() = 0;
    virtual StovikRequests* stovikRequests() = 0;
    virtual VoltisRequests* voltisRequests() = 0;

    // The points of a logging session's history chart, made on first use
    // (they are large and only the logger view shows them).
    virtual model::SessionHistoryBuffer* sessionHistory() = 0;
    // The touch panel a calibration page calibrates; null where there is
    // none to calibrate.
    virtual TouchPanel* touchPanel() = 0;
};

} // namespace nivra_ui
