#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

namespace nivra_ui {

// Screenshots of the inner screen: the picture as the user sees it (the
// main window and every view shown above it), its description and the file
// it goes to, the long-press timer and the camera feedback.
class ScreenShot : public QObject
{
    Q_OBJECT

public:
    static constexpr int LONG_PRESS_MS = 2000;
    static constexpr int CAMERA_FEEDBACK_MS = 100;
    static constexpr int WRITE_DELAY_MS = 200;

    // `window` is drawn first; `feedbackLabel` shows the camera meanwhile.
    ScreenShot(QWidget* window, QLabel* feedbackLabel);

    void startTimer();
    void stopTimer();
    // Views tell when they come to the top; they are drawn in that order.
    void viewShown(QWidget* view);

    QImage composeScreenImage() const;
    QString buildDescription() const;
    bool writeFile();
    const QImage& image() const { return m_image; }

public slots:
    // With notice to the user: camera feedback, beeps and the message when
    // the file could not be written. Returns whether the file was written
    // (without notice) or the shot was taken (with notice).
    bool create(bool notifyUser = true);
    bool finish(bool notifyUser = true);
    void restoreBackground();

private:
    QWidget* m_window;
    QLabel* m_feedbackLabel;
    QTimer* m_timer;
    QImage m_image;
    QList<QPointer<QWidget>> m_shownViews;
};

} // namespace nivra_ui
