/*
 * Draws the widgets on screen into an image and stores it as a PNG with a description inside.
 * create() is the entry, called directly or by the long-press timer: it fills m_image, which
 * finish() has writeFile() encode. Without notice this happens in one call; with notice create()
 * returns early, and two delayed calls first restore the screen and then write the file. Views
 * must be reported through viewShown(), since only listed ones are drawn over the main window.
 */
#include "vantel/screenshot.h"

#include "melody/melody.h"
#include "nivra/common.h"
#include "nivra/syspath.h"
#include "session/filedatastorage.h"
#include "system/instrumentmodel.h"
#include "system/versioninfo.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"
#include "vantel/messagecatalogue.h"
#include "vantel/nivracoreapplication.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QTime>
#include <QTimer>

namespace nivra_ui {

ScreenShot::ScreenShot(QWidget* window, QLabel* feedbackLabel)
    : QObject(window), m_window(window), m_feedbackLabel(feedbackLabel), m_timer(new QTimer(this))
{
    // The timer repeats, but create() stops it, so one long press gives one picture rather than
    // one every two seconds.
    connect(m_timer, &QTimer::timeout, this, [this] { create(true); });
}

void ScreenShot::startTimer()
{
    m_timer->start(LONG_PRESS_MS);
}

void ScreenShot::stopTimer()
{
    m_timer->stop();
}

// A view shown again moves to the end: A, B and then A leaves B, A, so A is painted last and on
// top.
void ScreenShot::viewShown(QWidget* view)
{
    m_shownViews.removeAll(QPointer<QWidget>(view));
    m_shownViews.append(QPointer<QWidget>(view));
}

QImage ScreenShot::composeScreenImage() const
{
    // Drawn from the widgets rather than read from a frame buffer: the same
    // picture on the instrument and on a platform without one.
    QImage image(FrontPanelManager::SCREEN_WIDTH, FrontPanelManager::SCREEN_HEIGHT, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    m_window->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QPoint origin = m_window->geometry().topLeft();
    // Deleted views read as null, and hidden ones are passed over. A view that is not a window of
    // its own is skipped because it is drawn with the window it belongs to.
    for (const QPointer<QWidget>& view : m_shownViews) {
        if (!view || !view->isVisible() || !view->isWindow())
            continue;
        // Screen positions become picture positions: with the main window at (10, 20), a view at
        // (10, 60) is painted at (0, 40).
        view->render(&painter, view->geometry().topLeft() - origin, QRegion(),
                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return image;
}

bool ScreenShot::create(bool notifyUser)
{
    m_timer->stop();
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        app->clearScreenShotPendingFlag();
    m_image = composeScreenImage();
    if (!notifyUser)
        return finish(false);
    // The camera shows through the dimmed screen; the picture is already
    // taken, so the feedback never reaches the file.
    m_feedbackLabel->setPixmap(QPixmap(QStringLiteral(":/images/cameraICON.png")));
    if (QWidget* active = QApplication::activeWindow())
        active->setWindowOpacity(0.4);
    // The screen is restored at 100 ms and the file written at 200 ms, so the dimming ends before
    // the write holds up the event loop.
    QTimer::singleShot(CAMERA_FEEDBACK_MS, this, &ScreenShot::restoreBackground);
    QTimer::singleShot(WRITE_DELAY_MS, this, [this] { finish(true); });
    return true;
}

void ScreenShot::restoreBackground()
{
    melody::Melody().playLongBeep();
    if (QWidget* active = QApplication::activeWindow())
        active->setWindowOpacity(1.0);
    m_feedbackLabel->setPixmap(QPixmap(QStringLiteral(":/images/loading.png")));
}

bool ScreenShot::finish(bool notifyUser)
{
    const bool written = writeFile();
    if (!written && notifyUser) {
        melody::Melody().playDoubleBeep();
        InfoView::queueMessage(buildInfoMessage(InfoView::MESSAGE_SCREENSHOT_NOT_SAVED));
    }
    return written;
}

bool ScreenShot::writeFile()
{
    // The description goes into a copy, so m_image stays as taken.
    QImage image = m_image;
    const QString description = buildDescription();
    if (!description.isEmpty())
        image.setText(QStringLiteral("Description"), description);
    // Encoded in memory first, so that the real size is known for the space check and for the
    // comparison after writing.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            return false;
    }
    if (!session::FileDataStorage::isAvailableSpaceFor(static_cast<size_t>(png.size())))
        return false;
    const QString directory = nivra::sysPath(nivra::Common::SCREENSHOT_DIR);
    if (!QDir().mkpath(directory))
        return false;
    const QString name = QStringLiteral("screenshot-%1_%2")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                  QTime::currentTime().toString(QStringLiteral("hhmmss")));
    // Directory and name are joined without a separator, so the directory must end in one. Names
    // count in seconds: a second picture within the same second replaces the first.
    QFile file(QStringLiteral("%1%2%3").arg(directory, name, nivra::Common::SCREENSHOT_EXTENSION));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool complete = file.write(png) == png.size();
    // Buffered bytes may go out only on closing, so the error state is read after it.
    file.close();
    return complete && file.error() == QFileDevice::NoError;
}

// Returns lines of name=value, or an empty text when the platform information has fewer than three
// entries; writeFile() then adds no description. A missing DSP version only leaves its value
// empty.
QString ScreenShot::buildDescription() const
{
    const QStringList platform = nivra_system::VersionInfo::getPlatformVersionInfo();
    if (platform.size() <= 2)
        return QString();
    QStringList dsp;
    QString dspVersion;
    if (nivra_system::VersionInfo::readVersionInfo(QStringLiteral("dsp"), dsp) && dsp.size() >= 2)
        dspVersion = dsp.at(1);
    QString serial;
    if (NivraCoreApplication* app = NivraCoreApplication::instance())
        serial = app->getSerialNumber();
    else
        serial = nivra_system::formatSerialNumber(0);
    // One pass: a value holding "%1" is not filled again.
    return QStringLiteral("Device=%1\nSerial=%2\nCPU=%3\nDSP=%4\nCreationTime=%5\nUtcOffset=%6")
        .arg(QString::fromLatin1(nivra_system::InstrumentModelTarvo4719::getInstance()->modelName), serial,
             platform.at(1), dspVersion, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd_hhmmss")),
             QString::number(nivra_system::getUtcOffsetMinutes()));
}

} // namespace nivra_ui
