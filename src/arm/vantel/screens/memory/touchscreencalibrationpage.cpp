/*
 * Runs a five-point calibration: it draws a cross, takes the touch release, turns it into a raw
 * device point and checks that against the target's window. A good point moves on to the next
 * target, a bad one asks for the same target again, and the fifth good one hands the pairs to the
 * panel. The panel's calibration is cleared at the first paint of a run, not when the run starts,
 * and touches are ignored until then. Finishing or hiding the page gives the panel a calibration
 * again. The status text is shared by the whole program and guarded by a mutex.
 */
#include "screens/memory/touchscreencalibrationpage.h"

#include "melody/melody.h"
#include "nivra/logging.h"
#include "views/baseview.h"
#include "views/touchpanel.h"
#include "views/viewhost.h"

#include <QEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

namespace nivra_ui {

const char* const TouchScreenCalibrationPage::NO_DATA = "-1,-1,-1,-1";

namespace {

QMutex& dataMutex()
{
    static QMutex mutex;
    return mutex;
}

// Callers must hold dataMutex while they use the returned reference. Being a local static, the
// text is created at its first use.
QString& calibrationStatusText()
{
    static QString text = QString::fromLatin1(TouchScreenCalibrationPage::NO_DATA);
    return text;
}

// The raw values the panel may give at each location, both ends inside.
struct Window
{
    int minX, maxX, minY, maxY;
};
// Indexed by location, not by touch order. Raw values fall towards the right and towards the
// bottom, hence the high x range on the left. For the top left, (775, 625) is accepted and (825,
// 625) refused, as x ends at 824.
const Window WINDOWS[PointerCalibrationData::POINT_COUNT] = {
    {726, 824, 576, 674}, // top left
    {726, 824, 326, 424}, // bottom left
    {176, 274, 326, 424}, // bottom right
    {176, 274, 576, 674}, // top right
    {451, 549, 451, 549}, // centre
};

// Counted from the centre pixel, so each bar is 2 * 9 + 1 = 19 pixels long and 2 * 1 + 1 = 3 wide.
constexpr int CROSS_ARM = 9;
constexpr int CROSS_HALF_WIDTH = 1;

} // namespace

TouchScreenCalibrationPage::TouchScreenCalibrationPage(ViewHost& host, QWidget* parent)
    : QWidget(parent)
    , m_panel(host.touchPanel())
    , m_handlerCleared(false)
    , m_running(false)
    , m_calibrationData{}
    , m_savedCalibrationData{}
    , m_currentPoint(0)
{
    setObjectName(QStringLiteral("TouchScreenCalibrationPage"));
    resize(480, 217);
    setWindowTitle(QStringLiteral("Form"));
    QFont font(QStringLiteral("Tahoma"));
    setFont(font);
    setStyleSheet(QStringLiteral("* { background-color: white; } QLabel { font: bold 12px; }"));
}

TouchScreenCalibrationPage::~TouchScreenCalibrationPage() = default;

void TouchScreenCalibrationPage::startCalibration()
{
    resetCalibration();
    m_running = true;
    // A hidden widget cannot grab the mouse; for a page not yet shown, showEvent does it instead.
    if (isVisible())
        grabMouse();
    // The paint this asks for clears the panel's calibration and so opens the page for touches.
    update();
}

// On a 480 by 272 display the targets would be (50, 50), (50, 222), (430, 222), (430, 50) and the
// centre (240, 136).
void TouchScreenCalibrationPage::resetCalibration()
{
    const QSize size = TouchPanel::deviceSize();
    const int w = size.width();
    const int h = size.height();
    m_calibrationData.screenPoints[PointerCalibrationData::TopLeft] = QPoint(TARGET_MARGIN, TARGET_MARGIN);
    m_calibrationData.screenPoints[PointerCalibrationData::BottomLeft] = QPoint(TARGET_MARGIN, h - TARGET_MARGIN);
    m_calibrationData.screenPoints[PointerCalibrationData::BottomRight] = QPoint(w - TARGET_MARGIN, h - TARGET_MARGIN);
    m_calibrationData.screenPoints[PointerCalibrationData::TopRight] = QPoint(w - TARGET_MARGIN, TARGET_MARGIN);
    m_calibrationData.screenPoints[PointerCalibrationData::Center] = QPoint(w / 2, h / 2);
    m_handlerCleared = false;
    setCalibrationText(QString::fromLatin1(NO_DATA));
    m_currentPoint = PointerCalibrationData::TopLeft;
}

// Returns a copy taken under the lock, so the caller can keep it while a new touch changes the
// status.
QString TouchScreenCalibrationPage::getCalibrationData()
{
    QMutexLocker locker(&dataMutex());
    return calibrationStatusText();
}

void TouchScreenCalibrationPage::setCalibrationText(const QString& text)
{
    QMutexLocker locker(&dataMutex());
    calibrationStatusText() = text;
}

// Must agree with the sequence in advancePoint. Location 3, the top right, is touched second and
// gives 1; a location outside the table gives -1.
int TouchScreenCalibrationPage::touchOrder(int location)
{
    static const int ORDER[PointerCalibrationData::POINT_COUNT] = {0, 3, 2, 1, 4};
    return location >= 0 && location < PointerCalibrationData::POINT_COUNT ? ORDER[location] : -1;
}

bool TouchScreenCalibrationPage::isPointInWindow(int location, const QPoint& device)
{
    if (location < 0 || location >= PointerCalibrationData::POINT_COUNT)
        return false;
    const Window& window = WINDOWS[location];
    return device.x() >= window.minX && device.x() <= window.maxX && device.y() >= window.minY &&
           device.y() <= window.maxY;
}

// Goes clockwise from the top left and ends at the centre. After the centre the default branch
// sets POINT_COUNT, one past the last index, which the other methods take as the end of the run.
void TouchScreenCalibrationPage::advancePoint()
{
    switch (m_currentPoint) {
    case PointerCalibrationData::TopLeft:
        m_currentPoint = PointerCalibrationData::TopRight;
        break;
    case PointerCalibrationData::TopRight:
        m_currentPoint = PointerCalibrationData::BottomRight;
        break;
    case PointerCalibrationData::BottomRight:
        m_currentPoint = PointerCalibrationData::BottomLeft;
        break;
    case PointerCalibrationData::BottomLeft:
        m_currentPoint = PointerCalibrationData::Center;
        break;
    default:
        m_currentPoint = PointerCalibrationData::POINT_COUNT;
        break;
    }
}

// Describes the current target, so it must be called before advancePoint. A good touch at (225,
// 625) on the top right gives "0,1,225,625".
QString TouchScreenCalibrationPage::calibrationPointText(bool accepted) const
{
    const QPoint& device = m_calibrationData.devPoints[m_currentPoint];
    return QStringLiteral("%1,%2,%3,%4")
        .arg(accepted ? 0 : 1)
        .arg(touchOrder(m_currentPoint))
        .arg(device.x())
        .arg(device.y());
}

void TouchScreenCalibrationPage::paintEvent(QPaintEvent*)
{
    // Holds for the first paint of a run, and again after hideEvent has reset the flag.
    if (m_running && !m_handlerCleared && m_panel) {
        // Touches of this run must reach the page as the panel measures
        // them, not through the calibration being replaced.
        PointerCalibrationData inForce = m_calibrationData;
        m_panel->getCalibration(inForce);
        m_savedCalibrationData = inForce;
        m_panel->clearCalibration();
        m_handlerCleared = true;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Past the last target there is no screen point to look up, so the page stays white.
    if (m_currentPoint > PointerCalibrationData::LastLocation)
        return;
    // Targets are screen points; the page sits somewhere on the screen.
    const QPoint target = m_calibrationData.screenPoints[m_currentPoint];
    // Goes from display coordinates to the window's and then to the page's own. Without a panel
    // the target is taken as a window point unchanged.
    const QPoint p = mapFrom(window(), m_panel ? m_panel->mapFromDevice(target, TouchPanel::deviceSize()) : target);
    painter.fillRect(
        QRect(QPoint(p.x() - CROSS_ARM, p.y() - CROSS_HALF_WIDTH), QPoint(p.x() + CROSS_ARM, p.y() + CROSS_HALF_WIDTH)),
        Qt::black);
    painter.fillRect(
        QRect(QPoint(p.x() - CROSS_HALF_WIDTH, p.y() - CROSS_ARM), QPoint(p.x() + CROSS_HALF_WIDTH, p.y() + CROSS_ARM)),
        Qt::black);
}

void TouchScreenCalibrationPage::mouseReleaseEvent(QMouseEvent* event)
{
    // The tables hold five points: a touch after the last one, before the
    // mode change takes the page away, has nowhere to go.
    if (!m_running || m_currentPoint > PointerCalibrationData::LastLocation)
        return;
    // Before the first cross shows, a touch has no target yet (and without
    // a panel none shows).
    if (!m_handlerCleared)
        return;
    const QPointF screenPoint = QPointF(mapTo(window(), QPoint(0, 0))) + event->localPos();
    // The panel cannot be null here: m_handlerCleared becomes true only in a paint that has one.
    const QPoint device = m_panel->mapToDevice(m_panel->touchPoint(screenPoint), window()->size());
    // Stored even when refused, because the status text reads it from here; the next touch on the
    // same target overwrites it.
    m_calibrationData.devPoints[m_currentPoint] = device;
    if (isPointInWindow(m_currentPoint, device)) {
        // The text is made before the advance, while m_currentPoint still names the touched
        // target.
        setCalibrationText(calibrationPointText(true));
        advancePoint();
        melody::Melody().playShortBeep();
    } else {
        setCalibrationText(calibrationPointText(false));
        melody::Melody().playDoubleBeep();
    }
    // The fifth good touch ends the run; otherwise the page is drawn again at once with the cross
    // now due.
    if (m_currentPoint > PointerCalibrationData::LastLocation)
        acceptTouchScreenCalibration();
    else
        repaint();
}

void TouchScreenCalibrationPage::acceptTouchScreenCalibration()
{
    finish(m_calibrationData, "Accept Touch Screen Calibration.");
}

// Gives the panel back the calibration saved at the first paint; if none was cleared, finish
// leaves the panel alone.
void TouchScreenCalibrationPage::actionCancelCalibration()
{
    finish(m_savedCalibrationData, "Cancel Touch Screen Calibration.");
}

void TouchScreenCalibrationPage::finish(const PointerCalibrationData& calibration, const char* logLine)
{
    NLOG_INFO(nivra::loggers::NIVRA_UI, logLine);
    // Before the first paint nothing was saved and nothing cleared: the
    // calibration in force stays.
    // A record the layer refuses must not leave the panel uncalibrated.
    if (m_handlerCleared && !m_panel->calibrate(calibration))
        m_panel->calibrate(m_savedCalibrationData);
    // Both flags must fall before the signal and the mode change. If these hide the page while
    // m_handlerCleared is still true, hideEvent would put the saved calibration over the new one.
    m_handlerCleared = false;
    m_running = false;
    releaseMouse();
    emit calibrationFinished();
    // The cast gives null when the page's window is not a BaseView, and then no mode is requested.
    if (auto* view = qobject_cast<BaseView*>(window()))
        view->host().requestInstrumentMode(ViewHost::MODE_METER);
}

void TouchScreenCalibrationPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Takes the touches again for a run begun or interrupted while the page was hidden.
    if (m_running)
        grabMouse();
}

void TouchScreenCalibrationPage::hideEvent(QHideEvent* event)
{
    // Whatever covers or replaces the page (a message, another mode) gets
    // the panel calibrated and the touches free; the run goes on if the
    // page shows again.
    if (m_handlerCleared)
        m_panel->calibrate(m_savedCalibrationData);
    // Makes the first paint after the page returns save and clear the calibration again. The
    // current target and the points taken so far are kept.
    m_handlerCleared = false;
    releaseMouse();
    QWidget::hideEvent(event);
}

void TouchScreenCalibrationPage::changeEvent(QEvent* event)
{
    // The page draws no translated text, so a language change needs no work.
    if (event->type() == QEvent::LanguageChange)
        return;
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
