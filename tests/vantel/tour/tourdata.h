#pragma once

#include "model/fundamentalpowerreadings.h"
#include "model/powerreadings.h"
#include "views/guibuffers.h"

#include <QString>

namespace nivra_test {
class InstrumentRig;
}

class QWidget;

namespace nivra_ui {
class BaseView;
class FrontPanelManager;
class NivraCoreApplication;
}

namespace nivra_tour {

// What the tour's pictures show: the live power readings of the DSP board
// simulator, through meltra, in the model buffers the GUI's application
// object binds.
class TourData
{
public:
    // `rig` runs the simulator and meltra the pictures show; `app` is bound
    // to them.
    TourData(nivra_test::InstrumentRig& rig, nivra_ui::NivraCoreApplication& app);

    // Waits until a live record with a real active power has arrived; false
    // on time-out.
    bool waitForLivePower(int timeoutMs);
    // Takes the buffered records into the reading containers.
    void refresh();

    model::PowerReadings& power() { return m_power; }
    model::FundamentalPowerReadings& fundamental() { return m_fundamental; }
    // One command of the simulator's control FIFO, carried out.
    bool controlSimulator(const QString& line);
    nivra_ui::NivraCoreApplication& app() { return m_app; }
    // The stored session the session pictures show, once recorded.
    void setStoredSession(const session::LoggingSession* stored) { m_stored = stored; }
    const session::LoggingSession& storedSession() const { return *m_stored; }
    // The GUI's live trend, its ring full of received samples: the
    // simulator sends its live records fast until then, so that the ring
    // fills in seconds rather than minutes.
    nivra_ui::LiveTrendBuffer* liveTrend();

    // A fresh, hidden main window in place of the one a picture used: the
    // application's messages always find a window, and the next picture
    // starts from a window as the instrument starts it.
    static void replaceWindow();
    // Lets queued signals, layouts and repaints run their course before a
    // picture is taken.
    static void settle(int passes = 10);
    // A front-panel key on `view`, once it takes keys, to its focus widget
    // as the panel and the remote line give it; then settle().
    static void pressKey(nivra_ui::BaseView* view, Qt::Key key);
    // A picture of `window` as its screen shows it; the window is replaced
    // afterwards.
    static QWidget* takePicture(nivra_ui::FrontPanelManager* window);

private:
    nivra_test::InstrumentRig& m_rig;
    nivra_ui::NivraCoreApplication& m_app;
    model::PowerReadings m_power;
    model::FundamentalPowerReadings m_fundamental;
    const session::LoggingSession* m_stored = nullptr;
};

} // namespace nivra_tour
