/*
 * Builds the style sheet text for the connection screen's labels and correction keys as plain
 * strings, with no widget touched and no state kept. Pictures take two steps: a path is picked
 * first, and pictureRule wraps it in an image rule, so a caller can hold on to the path and wrap
 * it when it draws.
 */
#include "screens/connection/connectionlook.h"

namespace nivra_ui {

namespace {

const char* const KEY_IMAGE_DIR = ":/images/keyboard-buttons/";
// No leading colon here, unlike the key directory: pictureRule puts it in front, and a colon in
// both places would break the resource path.
const char* const VERIFICATION_IMAGE_DIR = "/images/verification/";

QString keyStyle(const char* normal, const char* pressed)
{
    return QStringLiteral("QPushButton{background-image: url(%1%2)}\n")
               .arg(QLatin1String(KEY_IMAGE_DIR), QLatin1String(normal)) +
           QStringLiteral(" QPushButton:pressed{background-image: url(%1%2)}")
               .arg(QLatin1String(KEY_IMAGE_DIR), QLatin1String(pressed));
}

QString picturePath(const char* name)
{
    return QLatin1String(VERIFICATION_IMAGE_DIR) + QLatin1String(name);
}

} // namespace

QString ConnectionLook::valueStyle(bool error, bool dim)
{
    if (error)
        return dim ? QStringLiteral("QLabel {color : rgb(255,140,140)}") : QStringLiteral("QLabel {color : red}");
    return dim ? QStringLiteral("QLabel {color: gray}") : QStringLiteral("QLabel {color: black}");
}

QString ConnectionLook::resultIconStyle(int result)
{
    static const char* const IMAGES[] = {"verification-result-error.png", "verification-result-cw-black.png",
                                         "verification-result-ccw-red.png", "verification-result-ok.png",
                                         "verification-result-no.png"};
    // IMAGES has five entries, so only 0 to 4 may index it; 3, for example, picks the ok picture.
    if (result < 0 || result > 4)
        return QString();
    return QStringLiteral("%1 %2").arg(QStringLiteral("min-width: 32px; "), pictureRule(picturePath(IMAGES[result])));
}

QString ConnectionLook::arrowPicture(bool positive, bool loadFlow)
{
    if (positive)
        return picturePath(loadFlow ? "verification-arrow-positive-black.png" : "verification-arrow-positive-red.png");
    return picturePath(loadFlow ? "verification-arrow-negative-red.png" : "verification-arrow-negative-black.png");
}

QString ConnectionLook::pictureRule(const QString& path)
{
    return QStringLiteral("image: url(:%1)").arg(path);
}

QString ConnectionLook::correctionKeyStyle(bool selected, bool disabled)
{
    // Disabled wins over selected, and the same blank picture for both states keeps a press from
    // showing.
    if (disabled)
        return keyStyle("blank_key_42px_x_36px.png", "blank_key_42px_x_36px.png");
    if (selected)
        return keyStyle("yellow_selection_key_pressed_42px_x_36px.png", "yellow_selection_key_click_42px_x_36px.png");
    return keyStyle("static_keyboard_key_42px_x_36px.png", "click_keyboard_key_42px_x_36px.png");
}

} // namespace nivra_ui
