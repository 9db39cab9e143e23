#pragma once

#include "kova/kovastructures.h"

#include <QObject>

namespace nivra_ui {

class LiveEnergySums;

// The main window's reactions to a changed DSP or probe set-up: the live
// trend starts again after a change that alters its data, a new wiring,
// study or scale brings back the default phase mapping, a session's probe
// that goes or changes raises its message, and current ranges fall back to
// automatic when the probes share no range.
class DspConfigWatcher : public QObject
{
    Q_OBJECT

public:
    DspConfigWatcher(LiveEnergySums& liveEnergy, QObject* parent);

    // Copies the default phase mapping and polarity into `config`; true when
    // anything changed.
    static bool restoreDefaultMapping(kova::KOVA_DSP_CONFIG& config);
    // Forgets what the handlers remembered.
    void reset();

signals:
    // The live trend and energy sums are to start again.
    void liveDataRestartDue();
    void resetLiveCharts();

public slots:
    void onDspConfigChange();
    void onProbeConfigChange();

private:
    bool checkCurrentRanges();

    LiveEnergySums& m_liveEnergy;
    bool m_hasPreviousDspConfig;
    kova::KOVA_DSP_CONFIG m_previousDspConfig;
    uint16_t m_lastProbeStates[3];
};

} // namespace nivra_ui
