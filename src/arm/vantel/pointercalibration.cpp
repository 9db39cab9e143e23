/*
 * Turns touches into screen points through an affine map, one Axis for x and one for y, and keeps
 * the five point pairs behind it in a file. fit() computes the map from the pairs; the
 * constructor, reload() and calibrate() all go through it, and transform() applies the result. Off
 * the instrument rawPoint() models the panel, and redirect() sends a mouse event on to the point
 * where model and map together put it. m_cleared switches the map off without discarding it, until
 * calibrate() succeeds or reload() runs.
 */
#include "vantel/pointercalibration.h"

#include "nivra/atomicfile.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace nivra_ui {

const char* const PointerCalibration::FILE_PATH = "/etc/pointercal";

namespace {

// The panel's raw values at the top-left and bottom-right targets, 50
// pixels in from the corners; the values between are linear.
constexpr int TARGET_MARGIN = 50;
// Both raw axes fall as the screen coordinate grows: x from 775 to 225, y from 625 to 375.
constexpr double RAW_TOP_LEFT_X = 775;
constexpr double RAW_TOP_LEFT_Y = 625;
constexpr double RAW_BOTTOM_RIGHT_X = 225;
constexpr double RAW_BOTTOM_RIGHT_Y = 375;

double determinant(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Cramer's rule on the normal equations of one axis.
void solve(const double m[3][3], double det, const double rhs[3], double out[3])
{
    // Each unknown is the determinant with its column replaced by the right-hand side, divided by
    // the plain one; det must not be zero, which fit() checks before it calls.
    for (int column = 0; column < 3; ++column) {
        double replaced[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                replaced[row][col] = col == column ? rhs[row] : m[row][col];
        out[column] = determinant(replaced) / det;
    }
}

} // namespace

PointerCalibration& PointerCalibration::instance()
{
    static PointerCalibration panel;
    return panel;
}

PointerCalibration::PointerCalibration() : m_cleared(false)
{
    reload();
}

void PointerCalibration::reload()
{
    // The flag goes first, so that a reload ends a cleared state even when no file can be read.
    // fit() writes the axes only on success, so a failed load() leaves them untouched for the
    // factory fit.
    m_cleared = false;
    if (!load())
        fit(factoryCalibration(), m_x, m_y);
}

PointerCalibrationData PointerCalibration::factoryCalibration()
{
    const QSize size = deviceSize();
    PointerCalibrationData data;
    data.screenPoints[PointerCalibrationData::TopLeft] = QPoint(TARGET_MARGIN, TARGET_MARGIN);
    data.screenPoints[PointerCalibrationData::BottomLeft] = QPoint(TARGET_MARGIN, size.height() - TARGET_MARGIN);
    data.screenPoints[PointerCalibrationData::BottomRight] =
        QPoint(size.width() - TARGET_MARGIN, size.height() - TARGET_MARGIN);
    data.screenPoints[PointerCalibrationData::TopRight] = QPoint(size.width() - TARGET_MARGIN, TARGET_MARGIN);
    data.screenPoints[PointerCalibrationData::Center] = QPoint(size.width() / 2, size.height() / 2);
    // The raw side comes from the same linear model that rawPoint() applies to touches, so under
    // this calibration a modelled touch lands where it was made, up to rounding.
    for (int i = 0; i < PointerCalibrationData::POINT_COUNT; ++i)
        data.devPoints[i] = rawPoint(data.screenPoints[i]);
    return data;
}

QPoint PointerCalibration::mapToDevice(const QPoint& point, const QSize&) const
{
    return point;
}

QPoint PointerCalibration::mapFromDevice(const QPoint& point, const QSize&) const
{
    return point;
}

QPoint PointerCalibration::rawPoint(const QPointF& screenPoint)
{
    const QSize size = deviceSize();
    // The span is the distance between the two targets. On a 480 by 272 display it is 380 by 172,
    // so the centre (240, 136) gives 775 - 190 * 550 / 380 = 500 and 625 - 86 * 250 / 172 = 500.
    // Points outside the targets are extrapolated.
    const double spanX = size.width() - 2 * TARGET_MARGIN;
    const double spanY = size.height() - 2 * TARGET_MARGIN;
    const double x = RAW_TOP_LEFT_X + (screenPoint.x() - TARGET_MARGIN) * (RAW_BOTTOM_RIGHT_X - RAW_TOP_LEFT_X) / spanX;
    const double y = RAW_TOP_LEFT_Y + (screenPoint.y() - TARGET_MARGIN) * (RAW_BOTTOM_RIGHT_Y - RAW_TOP_LEFT_Y) / spanY;
    return QPoint(qRound(x), qRound(y));
}

QPoint PointerCalibration::transform(const QPoint& raw) const
{
    if (m_cleared)
        return raw;
    return QPoint(qRound(m_x.a * raw.x() + m_x.b * raw.y() + m_x.c), qRound(m_y.a * raw.x() + m_y.b * raw.y() + m_y.c));
}

// The screen points are input here and the raw points output: the map is run backwards, by taking
// off the offset c and inverting the 2 by 2 matrix of a and b.
void PointerCalibration::getCalibration(PointerCalibrationData& data) const
{
    for (int i = 0; i < PointerCalibrationData::POINT_COUNT; ++i) {
        if (m_cleared) {
            data.devPoints[i] = data.screenPoints[i];
            continue;
        }
        // The fit is checked to be invertible before it is taken.
        const double det = m_x.a * m_y.b - m_x.b * m_y.a;
        const double sx = data.screenPoints[i].x() - m_x.c;
        const double sy = data.screenPoints[i].y() - m_y.c;
        data.devPoints[i] = QPoint(qRound((sx * m_y.b - sy * m_x.b) / det), qRound((m_x.a * sy - m_y.a * sx) / det));
    }
}

void PointerCalibration::clearCalibration()
{
    // The axes keep their values; calibrate() overwrites them when its fit succeeds.
    m_cleared = true;
}

bool PointerCalibration::fit(const PointerCalibrationData& data, Axis& x, Axis& y)
{
    // Least squares over the five pairs: with v = (raw x, raw y, 1), m sums the products of v with
    // itself and each right-hand side sums v times the screen coordinate. Both axes share m and
    // differ in the right-hand side.
    double m[3][3] = {};
    double rhsX[3] = {};
    double rhsY[3] = {};
    for (int i = 0; i < PointerCalibrationData::POINT_COUNT; ++i) {
        const double v[3] = {double(data.devPoints[i].x()), double(data.devPoints[i].y()), 1.0};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                m[row][col] += v[row] * v[col];
            rhsX[row] += v[row] * data.screenPoints[i].x();
            rhsY[row] += v[row] * data.screenPoints[i].y();
        }
    }
    const double det = determinant(m);
    // The determinant vanishes when the raw points lie on one line or coincide, and solve() would
    // divide by it.
    if (std::fabs(det) < 1e-6)
        return false;
    double solvedX[3];
    double solvedY[3];
    solve(m, det, rhsX, solvedX);
    solve(m, det, rhsY, solvedY);
    // A map that folds the screen onto a line could not be undone.
    if (std::fabs(solvedX[0] * solvedY[1] - solvedX[1] * solvedY[0]) < 1e-9)
        return false;
    x = Axis{solvedX[0], solvedX[1], solvedX[2]};
    y = Axis{solvedY[0], solvedY[1], solvedY[2]};
    return true;
}

bool PointerCalibration::calibrate(const PointerCalibrationData& data)
{
    // Fitted into locals, so that a refused record leaves the calibration in force, cleared or
    // not, as it was.
    Axis x;
    Axis y;
    if (!fit(data, x, y)) {
        NLOG_WARN(nivra::loggers::NIVRA_UI, "Touch screen calibration refused: the points span no area.");
        return false;
    }
    m_x = x;
    m_y = y;
    m_cleared = false;
    // Twenty numbers on one line: the five raw points first, then the five screen points, x before
    // y. load() relies on this order.
    QStringList numbers;
    for (const QPoint& point : data.devPoints)
        numbers << QString::number(point.x()) << QString::number(point.y());
    for (const QPoint& point : data.screenPoints)
        numbers << QString::number(point.x()) << QString::number(point.y());
    const QByteArray content = numbers.join(QLatin1Char(' ')).toLatin1() + '\n';
    const QString path = nivra::sysPath(QString::fromLatin1(FILE_PATH));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed write is logged but does not undo the new map, which stays in force in this
    // process.
    if (!nivra::writeFileAtomically(path, content))
        NLOG_ERROR(nivra::loggers::NIVRA_UI, "Failed to store the touch screen calibration.");
    return true;
}

bool PointerCalibration::load()
{
    QFile file(nivra::sysPath(QString::fromLatin1(FILE_PATH)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QStringList numbers = QString::fromLatin1(file.readAll()).simplified().split(QLatin1Char(' '));
    // An empty file splits into one empty string and is refused here too.
    if (numbers.size() != 4 * PointerCalibrationData::POINT_COUNT)
        return false;
    int values[4 * PointerCalibrationData::POINT_COUNT];
    for (int i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        values[i] = numbers[i].toInt(&ok);
        if (!ok)
            return false;
    }
    PointerCalibrationData data;
    for (int i = 0; i < PointerCalibrationData::POINT_COUNT; ++i) {
        // Point 2, for example, has its raw values at 4 and 5 and its screen values at 14 and 15.
        data.devPoints[i] = QPoint(values[2 * i], values[2 * i + 1]);
        data.screenPoints[i] = QPoint(values[2 * PointerCalibrationData::POINT_COUNT + 2 * i],
                                      values[2 * PointerCalibrationData::POINT_COUNT + 2 * i + 1]);
    }
    return fit(data, m_x, m_y);
}

bool PointerCalibration::redirect(QObject* watched, QEvent* event, const QWidget* screen) const
{
    // Set while the replacement event is being delivered, so that it is not shifted a second time
    // if it passes through here.
    static bool sending = false;
    const QEvent::Type type = event->type();
    if (sending || m_cleared || !screen || !event->spontaneous() || !watched->isWidgetType() ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
         type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF origin = QPointF(screen->mapToGlobal(QPoint(0, 0)));
    const QPointF screenPoint = mouse->screenPos() - origin;
    const QPointF shift = QPointF(touchPoint(screenPoint)) - screenPoint;
    if (qAbs(shift.x()) <= 1.0 && qAbs(shift.y()) <= 1.0)
        return false;
    const QPointF global = mouse->screenPos() + shift;
    // A widget that has grabbed the mouse gets the event wherever the shifted point lies, as with
    // ordinary mouse events.
    QWidget* target = QWidget::mouseGrabber();
    if (!target)
        target = QApplication::widgetAt(global.toPoint());
    // Nothing lies under the shifted point: the event is swallowed rather than left to the widget
    // at the unshifted one.
    if (!target)
        return true;
    // mapFromGlobal() takes whole pixels; the fraction lost in rounding is added back.
    const QPointF local = QPointF(target->mapFromGlobal(global.toPoint())) + (global - global.toPoint());
    const QPointF inWindow = QPointF(target->window()->mapFromGlobal(global.toPoint()));
    QMouseEvent moved(type, local, inWindow, global, mouse->button(), mouse->buttons(), mouse->modifiers(),
                      mouse->source());
    sending = true;
    QApplication::sendEvent(target, &moved);
    sending = false;
    return true;
}

} // namespace nivra_ui
