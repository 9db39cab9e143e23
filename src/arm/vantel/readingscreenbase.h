#pragma once

#include "vantel/baseview.h"
#include "vantel/viewform.h"

class QLabel;

namespace nivra_ui {

// The common base of the meter and the power screen: a screen of reading
// views that keeps which view shows and clears its charts when the
// measurement changes. Until the screens are built it shows its name and
// the view index.
class ReadingScreenBase : public BaseView
{
    Q_OBJECT

public:
    ReadingScreenBase(const QString& objectName, const QString& title);
    ~ReadingScreenBase() override;

    void showInitialPage() override;
    int getMeterViewIndex() const { return m_meterViewIndex; }
    int chartResets() const { return m_chartResets; }

public slots:
    virtual void showMeterView(int index);
    void onResetCharts();

protected:
    ViewForm m_form;
    QLabel* m_text;
    QString m_name;
    int m_meterViewIndex;
    int m_chartResets;
};

} // namespace nivra_ui
