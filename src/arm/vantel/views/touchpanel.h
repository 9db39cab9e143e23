#pragma once

#include "views/pointercalibrationdata.h"

#include <QPoint>
#include <QPointF>
#include <QSize>

namespace nivra_ui {

// The touch panel as a calibration page sees it: the calibration in force,
// cleared while a run takes the panel's raw values, and a new one fitted to
// five point pairs. The GUI core holds the panel; a page reaches it through
// its ViewHost.
class TouchPanel
{
public:
    virtual ~TouchPanel();

    // The display's size in device pixels.
    static QSize deviceSize();

    // The device points the calibration in force gives for the screen
    // points already in `data`.
    virtual void getCalibration(PointerCalibrationData& data) const = 0;
    // Raw values are passed on as they come until the next calibrate().
    virtual void clearCalibration() = 0;
    // Fits the map to the five point pairs and stores them. False, and the
    // calibration in force kept, when the points span no area.
    virtual bool calibrate(const PointerCalibrationData& data) = 0;

    // Between screen and device points.
    virtual QPoint mapToDevice(const QPoint& point, const QSize& screenSize) const = 0;
    virtual QPoint mapFromDevice(const QPoint& point, const QSize& deviceSize) const = 0;
    // A touch at a screen point as the GUI receives it.
    virtual QPoint touchPoint(const QPointF& screenPoint) const = 0;
};

} // namespace nivra_ui
