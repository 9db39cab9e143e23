#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace nivra_test {

// A picture of a widget as it is drawn, with checks on what it shows.
// Tests assert on content at computed points rather than on whole stored
// pictures, which drift with font rendering.
class WidgetGrab
{
public:
    // Lays the widget out, shows it off screen and draws it.
    explicit WidgetGrab(QWidget* widget);
    explicit WidgetGrab(const QImage& image);

    const QImage& image() const { return m_image; }
    QSize size() const { return m_image.size(); }
    QColor colourAt(const QPoint& point) const;
    // True when every pixel has one colour.
    bool isBlank() const;
    bool isBlank(const QRect& area) const;
    // Pixels inside `area` that differ from `background` by more than a
    // little anti-aliasing.
    int inkPixels(const QRect& area, const QColor& background) const;
    // The bounding box of those pixels; null when there are none.
    QRect inkBounds(const QRect& area, const QColor& background) const;

    // Writes the picture to build/tests/vantel/pictures/<name>.png so a person
    // can look at it; returns the path (empty on failure).
    QString save(const QString& name) const;

    static QString picturesDirectory();

private:
    QImage m_image;
};

} // namespace nivra_test
