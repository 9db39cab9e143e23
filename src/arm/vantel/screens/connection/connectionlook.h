#pragma once

#include <QString>

namespace nivra_ui {

// The connection screen's style sheets from what the check found, without
// widgets: the colour of a value, the result and arrow pictures, the look of
// a correction key.
class ConnectionLook
{
public:
    // A value in error is red; a dimmed one (a phase power the wiring does
    // not measure per phase) is paler.
    static QString valueStyle(bool error, bool dim);
    // The picture of a rotation result (0 error to 4 none); empty for any
    // other number.
    static QString resultIconStyle(int result);
    // The power arrow's picture: the direction that counts as wrong for the
    // chosen current flow is red.
    static QString arrowPicture(bool positive, bool loadFlow);
    static QString pictureRule(const QString& path);
    static QString correctionKeyStyle(bool selected, bool disabled);
};

} // namespace nivra_ui
