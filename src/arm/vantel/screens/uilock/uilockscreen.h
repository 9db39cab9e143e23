#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

#include <QTimer>

class QLabel;

namespace nivra_ui {

class MemoryGauge;
class UiLockScreen;
typedef shared::InitSingletonT<UiLockScreen> BASE_InitSingletonT_OF_UiLockScreen;

// Shown while another program holds the device lock: a page saying the PC
// transfer holds the logger, or the progress of a stick copy with a Cancel
// key. The copying program learns of the cancel through the answer to its
// next progress report; nothing is sent from here.
class UiLockScreen : public BaseView, public BASE_InitSingletonT_OF_UiLockScreen
{
    Q_OBJECT

public:
    static constexpr int CLOSE_DELAY_MS = 2000;
    enum Page { PAGE_LOCKED = 0, PAGE_FILE_COPY = 1 };

    explicit UiLockScreen(ViewHost& host);
    ~UiLockScreen() override;

    void openLocked();
    // The screen goes CLOSE_DELAY_MS later unless a page is shown first.
    void closeDelayed();
    // The counters are unsigned: copies above 2 GiB count on.
    void openWithFileCopyProgress(int files, const QString& source, const QString& destination, quint32 first,
                                  quint32 current, quint32 last, int remainingSeconds, bool finalizing);
    // (current - first) x 100 / (last - first), 0 when last equals first.
    static int progressPercent(quint32 first, quint32 current, quint32 last);

    void showPage(int page);
    void setFileCopyProgress(int files, const QString& source, const QString& destination, int percent,
                             int remainingSeconds, bool finalizing);

    bool isCancelled() const { return m_cancelRequested; }
    Page getPage() const;
    int getPercent() const { return m_percent; }
    const QString& getSource() const { return m_source; }
    bool isClosePending() const { return m_closeTimer.isActive(); }

public slots:
    void cancelFileCopyInProgress();
    void closeScreen();
    void timeoutCloseScreen();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLockedPage();
    void buildProgressPage();
    void setLockedPageTexts();
    void updateTitle();
    void updateSoftKeys();
    void showGaugeUsage();

    ViewForm m_form;
    QLabel* m_lockTitle;
    QLabel* m_lockText;
    QLabel* m_progressTitle;
    QLabel* m_progressText;
    MemoryGauge* m_gauge;
    QLabel* m_remainingTime;
    QTimer m_closeTimer;
    bool m_cancelRequested;
    int m_percent;
    int m_gaugeUsed;
    QString m_source;
};

} // namespace nivra_ui
