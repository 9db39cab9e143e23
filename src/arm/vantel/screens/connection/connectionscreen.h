#pragma once

#include "model/verificationreadings.h"
#include "screens/connection/connectioncorrection.h"
#include "shared/initsingleton.h"
#include "verification/verification.h"
#include "views/baseview.h"

#include <QList>
#include <QString>

#include <cstdint>

class QLabel;
class QPushButton;
class QSignalMapper;
class QStackedWidget;
class QWidget;

namespace nivra_ui {

class ConnectionScreen;
struct ConnectionScreenForm;
typedef shared::InitSingletonT<ConnectionScreen> BASE_InitSingletonT_OF_ConnectionScreen;

// Shows how the voltage leads and current probes are connected, as the DSP's
// connection check and the live readings judge it, and lets the user fix a
// wrong assignment of inputs to phases or a reversed probe in the DSP
// configuration instead of re-wiring: one page verifies, the other corrects.
class ConnectionScreen : public BaseView, public BASE_InitSingletonT_OF_ConnectionScreen
{
    Q_OBJECT

public:
    // Soft-key actions, the argument of showPage().
    enum ACTION {
        ACTION_SHOW_VERIFICATION = 0,
        ACTION_SHOW_CORRECTION = 1,
        ACTION_AUTO_CORRECT = 2,
        ACTION_TOGGLE_FLOW = 3,
        ACTION_BACK = 4,
        ACTION_RESET_CORRECTION = 5,
    };
    // The pages, currentPage(); the two first actions show them.
    enum PAGE { PAGE_VERIFICATION = ACTION_SHOW_VERIFICATION, PAGE_CORRECTION = ACTION_SHOW_CORRECTION };
    enum FLOW_DIRECTION { FLOW_LOAD = 0, FLOW_GENERATOR = 1 };
    static constexpr int ROW_COUNT = 9;

    // Widgets of one value position: shown only while its quantity is measured.
    struct RowWidgets
    {
        QLabel* value = nullptr;
        QLabel* unit = nullptr;
        QList<QWidget*> widgets;
    };

    explicit ConnectionScreen(ViewHost& host);
    ~ConnectionScreen() override;

    void resetToFirstPage();
    void showInitialPage() override;

    int currentPage() const;
    int currentFlowDirection() const { return m_flowDirection; }
    // The edited correction: one-based inputs and inversion flags of A, B, C.
    const uint16_t* voltageMapping() const { return m_correction.voltageMapping(); }
    const uint16_t* currentMapping() const { return m_correction.currentMapping(); }
    const uint8_t* inversion() const { return m_correction.inversion(); }
    // A widget of the form by object name (null when there is none).
    template <class T> T* formWidget(const QString& name) const { return findChild<T*>(name); }

public slots:
    void showPage(int action);
    void correctionButtonClicked(QString key);
    void applyCorrection();
    void onUpdatedDspConfiguration();
    void onUpdatedProbeConfiguration();
    void onUpdatedInstrumentConfiguration();
    void onUpdatedConnectionVerification();
    void updateLiveData();

protected:
    void changeEvent(QEvent* event) override;

private:
    void connectAndInitialize();
    void buildRowTable();
    void updateTitles();
    void updateSoftKeys();
    void showChannelTitle(QLabel* label, int channel);
    void setChannelButtonText(int topology);
    void requestVerification();
    void showPowerArrow(QLabel* label, int currentCheck);
    static void showMessageLine(QLabel* caption, QLabel* text, const QString& message);
    void updateCurrentFlowDisplay();
    void autoCorrect();
    void connectCorrectionButton(QPushButton* button);
    static void styleCorrectionButton(QPushButton* button, bool selected, bool disabled);
    void updateCorrectionButtons();
    void initCorrectionPage();
    void resetCorrection();
    void updateVerificationDisplay();
    void showReading(QLabel* value, QLabel* unit, model::READING reading);
    void updateChannelsForTopology();
    verification::Quantity& quantity(int row);
    bool refuseDuringSession();
    void retranslateUi();

    ConnectionScreenForm* m_form;
    model::VerificationReadings m_readings;
    verification::Verification m_verification;
    verification::PhaseQuantities m_quantities[verification::Verification::PHASE_COUNT];
    RowWidgets m_rows[ROW_COUNT];
    bool m_dim;
    ConnectionCorrection m_correction;
    QSignalMapper* m_correctionMapper;
    int m_flowDirection;
    QString m_flowKeyText;
    QString m_positiveArrowPath;
    QString m_negativeArrowPath;
    bool m_correctionWired;
};

} // namespace nivra_ui
