/*
 * Renders a widget, or takes a finished image, into one ARGB32 picture and examines its pixels.
 * Area checks first clip the rectangle to the picture, so parts outside it count for nothing.
 * Blankness compares exact pixel values, while the ink checks share a tolerance per colour
 * channel.
 */
#include "support/widgetgrab.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdlib>

namespace nivra_test {

namespace {

bool differs(QRgb pixel, const QColor& background)
{
    // Against a red of 200, 224 still passes as background and 225 is ink. One channel over the
    // limit is enough, and alpha is ignored.
    const int tolerance = 24;
    return std::abs(qRed(pixel) - background.red()) > tolerance ||
           std::abs(qGreen(pixel) - background.green()) > tolerance ||
           std::abs(qBlue(pixel) - background.blue()) > tolerance;
}

} // namespace

WidgetGrab::WidgetGrab(QWidget* widget)
{
    widget->ensurePolished();
    if (!widget->isVisible())
        widget->show();
    // Handles the events that showing the widget has queued before the picture is taken.
    QApplication::processEvents();
    m_image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

WidgetGrab::WidgetGrab(const QImage& image)
    : m_image(image.convertToFormat(QImage::Format_ARGB32))
{
}

QColor WidgetGrab::colourAt(const QPoint& point) const
{
    // There is no clipping here: the point must lie inside the picture.
    return QColor::fromRgba(m_image.pixel(point));
}

bool WidgetGrab::isBlank() const
{
    return isBlank(m_image.rect());
}

bool WidgetGrab::isBlank(const QRect& area) const
{
    const QRect box = area.intersected(m_image.rect());
    // An area wholly outside the picture counts as blank.
    if (box.isEmpty())
        return true;
    const QRgb first = m_image.pixel(box.topLeft());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (m_image.pixel(x, y) != first)
                return false;
    return true;
}

int WidgetGrab::inkPixels(const QRect& area, const QColor& background) const
{
    const QRect box = area.intersected(m_image.rect());
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (differs(m_image.pixel(x, y), background))
                ++count;
    return count;
}

QRect WidgetGrab::inkBounds(const QRect& area, const QColor& background) const
{
    const QRect box = area.intersected(m_image.rect());
    // Starts null, and uniting with a null rectangle yields the other one, so the first ink pixel
    // sets the bounds. They are in picture coordinates, not relative to the area.
    QRect bounds;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (differs(m_image.pixel(x, y), background))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QString WidgetGrab::picturesDirectory()
{
    return QStringLiteral(NIVRA_BINARY_DIR "/tests/vantel/pictures");
}

QString WidgetGrab::save(const QString& name) const
{
    QDir().mkpath(picturesDirectory());
    const QString path = picturesDirectory() + QLatin1Char('/') + name + QStringLiteral(".png");
    return m_image.save(path, "PNG") ? path : QString();
}

} // namespace nivra_test
