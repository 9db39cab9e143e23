#pragma once

#include <QHash>
#include <QPoint>

namespace nivra_ui {
class KeyInputFilter;
}

namespace nivra_test {

// The middle of every key's area of the filter's key mask (the drawn front
// panel), in the VNC screen's coordinates, by Qt key code.
QHash<int, QPoint> drawnKeyCentres(const nivra_ui::KeyInputFilter& filter);

} // namespace nivra_test
