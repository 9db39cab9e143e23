#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/viewform.h"

#include <QTimer>

class QLabel;

namespace nivra_ui {

class UiLockScreen;
typedef shared::InitSingletonT<UiLockScreen> BASE_InitSingletonT_OF_UiLockScreen;

// Shown while another program holds the device lock: a locked page, or
// the progress of a stick copy with a Cancel key the copying program
// learns about through its next progress report.
class UiLockScreen : public BaseView, public BASE_InitSingletonT_OF_UiLockScreen
{
    Q_OBJECT

public:
    static constexpr int CLOSE_DELAY_MS = 2000;
    enum Page { PAGE_LOCKED = 0, PAGE_FILE_COPY = 1 };

    explicit UiLockScreen(ViewHost& host);
    ~UiLockScreen() override;

    void openLocked();
    void closeDelayed();
    // The counters are unsigned: copies above 2 GiB count on.
    void openWithFileCopyProgress(int files, const QString& source, const QString& destination, quint32 first,
                                  quint32 current, quint32 last, int remainingSeconds, bool finishing);
    // (current - first) x 100 / (last - first), 0 when last equals first.
    static int progressPercent(quint32 first, quint32 current, quint32 last);

    bool isCancelled() const { return m_cancelled; }
    Page getPage() const { return m_page; }
    int getPercent() const { return m_percent; }
    const QString& getSource() const { return m_source; }
    bool isClosePending() const { return m_closeTimer.isActive(); }

public slots:
    void closeScreen();
    void cancelCopy();

private:
    void showPageText();

    ViewForm m_form;
    QLabel* m_text;
    QTimer m_closeTimer;
    Page m_page;
    bool m_cancelled;
    int m_files;
    QString m_source;
    QString m_destination;
    int m_percent;
    int m_remainingSeconds;
    bool m_finishing;
};

} // namespace nivra_ui
