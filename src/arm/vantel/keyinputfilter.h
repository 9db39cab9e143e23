#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>

class QEvent;
class QMouseEvent;
class QObject;

namespace nivra_ui {

// The application's input rules: touches and keys while the display is
// dark, the key mask around the inner screen of a VNC session (a picture
// whose colours name the front keys) and F12, which is Enter when tapped
// and a screenshot when held. The mask's F9 and F12 are held as long as the
// button is, so that their long presses work from a VNC viewer; every other
// mask key is pressed and released at once.
class KeyInputFilter
{
public:
    KeyInputFilter();

    // Reads the key mask and the inner screen's position from
    // QT_VNC_SCREEN_KEY_MASK and QT_VNC_SCREEN_POSITION.
    void loadFromEnvironment();

    int keyAtMaskPosition(int x, int y) const;
    // Posts the key of a press on the key mask outside the inner screen, and
    // the release of a held key when the button is released; true when it
    // did. The event's position is relative to the inner screen.
    bool translateMaskPress(const QMouseEvent* event);
    // The same for a press as `receiver` (a widget or a window) got it, in
    // its own coordinates.
    bool translatePressOn(const QObject* receiver, const QMouseEvent* event);
    QPoint vncPosition() const { return QPoint(m_vncX, m_vncY); }
    const QString& keyMaskFileName() const { return m_keyMaskFileName; }
    const QImage& keyMask() const { return m_keyMask; }

    void clearScreenShotPending() { m_f12ShortPress = false; }
    bool isScreenShotPending() const { return m_f12ShortPress; }

    // Whether the event stops here; nothing for the events these rules
    // leave to the default filter.
    std::optional<bool> filter(QObject* watched, QEvent* event);

private:
    bool releaseHeldKey();
    // The key drawn at a position relative to the inner screen; none on
    // the inner screen itself.
    int drawnKeyAt(const QPoint& position) const;

    bool m_f12ShortPress;
    int m_heldKey;
    QPointer<QObject> m_heldKeyTarget;
    QString m_keyMaskFileName;
    QImage m_keyMask;
    int m_vncX;
    int m_vncY;
};

} // namespace nivra_ui
