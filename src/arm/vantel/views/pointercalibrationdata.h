#pragma once

#include <QPoint>

namespace nivra_ui {

// Five touches of the panel and the screen points they were aimed at.
struct PointerCalibrationData
{
    enum Location { TopLeft = 0, BottomLeft = 1, BottomRight = 2, TopRight = 3, Center = 4, LastLocation = Center };
    static constexpr int POINT_COUNT = LastLocation + 1;

    QPoint devPoints[POINT_COUNT];
    QPoint screenPoints[POINT_COUNT];
};

} // namespace nivra_ui
