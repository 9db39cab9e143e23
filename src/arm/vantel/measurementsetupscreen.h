/*
 * Declares a singleton screen that remembers its page number and how often its configuration was
 * initialized.
 */
#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

class QLabel;

namespace nivra_ui {

class MeasurementSetupScreen;
typedef shared::InitSingletonT<MeasurementSetupScreen> BASE_InitSingletonT_OF_MeasurementSetupScreen;

// The measurement setup screen; made by the main window on first use.
class MeasurementSetupScreen : public BaseView, public BASE_InitSingletonT_OF_MeasurementSetupScreen
{
    Q_OBJECT

public:
    explicit MeasurementSetupScreen(ViewHost& host);
    ~MeasurementSetupScreen() override;

    void activateView() override;
    void showInitialPage() override;
    // Stores the page before redrawing, so getPage() and the text agree.
    void showPage(int page);
    int getPage() const { return m_page; }
    // Starts at 0 and grows by one with each initializeConfiguration() call; changing pages does
    // not reset it.
    int configurationInitializations() const { return m_initializations; }

public slots:
    void initializeConfiguration();

private:
    void showText();

    ViewForm m_form;
    QLabel* m_text;
    int m_page;
    int m_initializations;
};

} // namespace nivra_ui
