#pragma once

#include <QWidget>

#include <cstddef>
#include <memory>

class QEvent;
class QShowEvent;

namespace nivra_ui {

// The memory screen's overview: how full the data memory is, how many
// sessions of the recommended size still fit and how long one session could
// run in all of the free space, with a button that has everything copied
// to a USB stick. Every figure is asked of the storage afresh at each
// refresh; the page keeps none.
class MemoryMainPage : public QWidget
{
    Q_OBJECT

public:
    // The first showing in the life of the process waits this long before
    // the storage is asked, so that the screen opens at once.
    static constexpr int FIRST_SHOW_DELAY_MS = 500;

    explicit MemoryMainPage(QWidget* parent = nullptr);
    ~MemoryMainPage() override;

    // How many sessions of the recommended size fit into the free space.
    size_t calculateSessionCount();

    // The process-wide first showing; tests start it afresh.
    static void resetProcessState();

signals:
    void saveToUsbClicked();

public slots:
    void updateAllStatistics();
    // The same, but only while the page can be seen.
    void updateAllStatisticsPeriodically();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void updateMemoryUsage();
    void updateRecommendedSessions();
    void updateOneSessionEstimates();
    unsigned maxSessionDuration(unsigned divisor, unsigned trendInterval);

    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
