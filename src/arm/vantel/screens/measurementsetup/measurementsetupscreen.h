#pragma once

#include "kova/kovastructures.h"
#include "screens/measurementsetup/measurementauxhost.h"
#include "shared/initsingleton.h"
#include "system/instrumentconfig.h"
#include "views/baseview.h"
#include "views/viewform.h"

#include <QString>

class QEvent;
class QFrame;
class QLabel;
class QPushButton;

namespace nivra_ui {

class MeasurementSetupConfigDiagram;
class MeasurementSetupAuxPage;
class MeasurementEditAuxPage;
class MeasurementSensorTypePage;
class MeasurementSetupCurrentRangePage;
class MeasurementSetupNominalVoltagePage;
class MeasurementSetupPowerPage;
class MeasurementSetupStudyPage;
class MeasurementSetupScreen;
typedef shared::InitSingletonT<MeasurementSetupScreen> BASE_InitSingletonT_OF_MeasurementSetupScreen;

// The screen on which the user sets up the measurement: study, wiring,
// nominal voltage, current range, ratios and the sensors of the two AUX
// inputs. It edits working copies of the DSP and instrument configurations,
// sends the whole record on every accepted choice and shows what meltra
// applied once the buffers report it. The main window makes it on first use.
class MeasurementSetupScreen : public BaseView,
                               public BASE_InitSingletonT_OF_MeasurementSetupScreen,
                               public MeasurementAuxHost
{
    Q_OBJECT

public:
    enum PAGE {
        PAGE_ROOT = 0,
        PAGE_STUDY_TYPE,
        PAGE_TOPOLOGY,
        PAGE_NOMINAL_VOLTAGE,
        PAGE_CURRENT_RANGE,
        PAGE_VOLTAGE_RATIO,
        PAGE_CURRENT_RATIO,
        PAGE_AUX_CONFIG,
        PAGE_AUX_EDIT,
        PAGE_AUX_SENSOR_TYPE,
        PAGE_CONFIG_DIAGRAM,
        ACTION_APPLY,
        ACTION_CANCEL,
        ACTION_CLOSE,
        ACTION_EDIT_NOMINAL_VOLTAGE,
        NO_PAGE
    };

    static constexpr float NOMINAL_VOLTAGE_MIN = 10.0f;
    static constexpr float NOMINAL_VOLTAGE_MAX = 1000000.0f;
    static constexpr float VOLTAGE_RATIO_MIN = 1.0f;
    static constexpr float VOLTAGE_RATIO_MAX = 10000.0f;
    static constexpr float CURRENT_RATIO_MIN = 0.001f;
    static constexpr float CURRENT_RATIO_MAX = 10000.0f;

    explicit MeasurementSetupScreen(ViewHost& host);
    ~MeasurementSetupScreen() override;

    void activateView() override;
    void showInitialPage() override;
    int getPage() const;

    // Called by the nominal voltage page whenever its current row changes.
    void setEditVoltageAvailable(bool available);
    void updateSoftKeys() override;

    const kova::KOVA_DSP_CONFIG& workingDspConfig() const { return m_dspConfig; }
    nivra_system::AUX_CONFIG& auxConfiguration() override { return m_instrumentConfig.aux; }
    const nivra_system::AUX_SENSOR& auxSensor(int type) const override;
    void setAuxSensorType(int input, int type) override;
    void setCustomAuxSensorName(int index, const QString& name) override;
    void setCustomAuxSensorUnit(int index, const QString& unit) override;
    void setCustomAuxSensorInputRange(int index, int range) override;
    void setCustomAuxSensorResistor(int index, float resistor) override;
    void setCustomAuxSensorLowValue(int index, float value) override;
    void setCustomAuxSensorHighValue(int index, float value) override;
    QWidget* auxScreen() override { return this; }

    // What the DSP does with the readings of an AUX input wired to `sensor`;
    // false when gain or offset is not a finite number.
    static bool auxGainAndOffset(const nivra_system::AUX_SENSOR& sensor, float& gain, float& offset);

    MeasurementSetupStudyPage* studyPage() const { return m_studyPage; }
    MeasurementSetupPowerPage* topologyPage() const { return m_topologyPage; }
    MeasurementSetupNominalVoltagePage* nominalVoltagePage() const { return m_nominalVoltagePage; }
    MeasurementSetupCurrentRangePage* currentRangePage() const { return m_currentRangePage; }
    MeasurementSetupAuxPage* auxPage() const { return m_auxPage; }
    MeasurementEditAuxPage* editAuxPage() const { return m_editAuxPage; }
    MeasurementSensorTypePage* sensorTypePage() const { return m_sensorTypePage; }

public slots:
    void showPage(int page) override;
    void initializeConfiguration();
    void onUpdatedInstrumentConfiguration();
    void onUpdatedDspConfiguration();
    void listSelectedStudyType();
    void listSelectedPowerTypes();
    void listSelectedInputRange();
    void listSelectedNominalVoltage();
    void selectAuxConfig1();
    void selectAuxConfig2();
    void updateSelectedAuxConfig();
    void editVoltageRatio();
    void editCurrentRatio();
    void backupOptionFocus();
    void showRootPage();

protected:
    void changeEvent(QEvent* event) override;

private:
    enum ROW {
        ROW_STUDY,
        ROW_TOPOLOGY,
        ROW_NOMINAL,
        ROW_RANGE,
        ROW_VOLTAGE_RATIO,
        ROW_CURRENT_RATIO,
        ROW_AUX1,
        ROW_AUX2,
        ROW_COUNT
    };

    void buildRootPage(QWidget* page);
    void retranslateLabels();
    void updateRootPage();
    void updateTitle();
    void setOptionsEnabled(bool enabled);
    void applyDspConfiguration();
    void editCustomNominalVoltage();
    // The keyboard until a value within the limits is accepted; false when
    // the user cancels.
    bool enterNumber(int row, float initial, float minimum, float maximum, int tooLowMessage, int tooHighMessage,
                     float& value);
    void focusOption();
    void selectAuxConfig(int input);
    // The custom sensor `index` of the working copy; null for other indexes.
    nivra_system::AUX_SENSOR* customSensor(int index);

    ViewForm m_form;
    QFrame* m_options;
    QLabel* m_labels[ROW_COUNT];
    QPushButton* m_buttons[ROW_COUNT];
    MeasurementSetupStudyPage* m_studyPage;
    MeasurementSetupPowerPage* m_topologyPage;
    MeasurementSetupNominalVoltagePage* m_nominalVoltagePage;
    MeasurementSetupCurrentRangePage* m_currentRangePage;
    MeasurementSetupAuxPage* m_auxPage;
    MeasurementEditAuxPage* m_editAuxPage;
    MeasurementSensorTypePage* m_sensorTypePage;
    MeasurementSetupConfigDiagram* m_diagram;
    kova::KOVA_DSP_CONFIG m_dspConfig;
    kova::KOVA_DSP_PROBE_CONFIG m_probeConfig;
    nivra_system::INSTRUMENT_CONFIG m_instrumentConfig;
    QString m_lowRangeText;
    QString m_highRangeText;
    bool m_editVoltageAvailable;
    int m_auxInput;
    QPushButton* m_focusButton;
};

} // namespace nivra_ui
