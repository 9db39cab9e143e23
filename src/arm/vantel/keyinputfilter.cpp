#include "vantel/keyinputfilter.h"

#include "nivra/logging.h"
#include "system/backlightbutton.h"
#include "vantel/frontpanelmanager.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QVector>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace nivra_ui {

namespace {

const QHash<QRgb, int>& keyMaskColours()
{
    static const QHash<QRgb, int> colours = {
        {0xFF000064u, Qt::Key_F5},    {0xFF000078u, Qt::Key_F6}, {0xFF00008Cu, Qt::Key_F7},
        {0xFF0000A0u, Qt::Key_F8},    {0xFF0000B4u, Qt::Key_Up}, {0xFF0000C8u, Qt::Key_Down},
        {0xFF0000DCu, Qt::Key_Enter}, {0xFF640000u, Qt::Key_F1}, {0xFF780000u, Qt::Key_F2},
        {0xFF8C0000u, Qt::Key_F3},    {0xFFA00000u, Qt::Key_F4}, {0xFF006400u, Qt::Key_F9},
        {0xFF007800u, Qt::Key_F12},
    };
    return colours;
}

// A key mask is a picture of a few flat colours. With its own palette it
// takes a quarter of its 32-bit size, for good, and every pixel keeps its
// colour exactly; a picture of more colours stays as it is.
QImage withPalette(const QImage& picture)
{
    QVector<QRgb> palette;
    QSet<QRgb> seen;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb colour = picture.pixel(x, y);
            if (seen.contains(colour))
                continue;
            if (palette.size() == 256)
                return picture;
            seen.insert(colour);
            palette.append(colour);
        }
    return picture.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither | Qt::AvoidDither);
}

bool isHeldKey(int key)
{
    return key == Qt::Key_F9 || key == Qt::Key_F12;
}

void postKey(QObject* target, QEvent::Type type, int key)
{
    QCoreApplication::postEvent(target, new QKeyEvent(type, key, Qt::MetaModifier, QString(), false, 1));
}

} // namespace

KeyInputFilter::KeyInputFilter() : m_f12ShortPress(true), m_heldKey(Qt::Key_unknown), m_vncX(0), m_vncY(0) { }

void KeyInputFilter::loadFromEnvironment()
{
    const QString maskFile = qEnvironmentVariable("QT_VNC_SCREEN_KEY_MASK");
    if (!maskFile.isEmpty()) {
        m_keyMaskFileName = maskFile;
        NLOG_INFO(nivra::loggers::VANTEL, "VNC server key mask is in image file: " << maskFile);
        m_keyMask = withPalette(QImage(maskFile));
    }

    const QByteArray position = qgetenv("QT_VNC_SCREEN_POSITION");
    if (!position.isEmpty()) {
        // A value that is not two integers leaves the inner screen at the
        // picture's corner rather than at half-parsed coordinates.
        int x = 0;
        int y = 0;
        char rest = 0;
        if (std::sscanf(position.constData(), "%d,%d%c", &x, &y, &rest) == 2) {
            m_vncX = x;
            m_vncY = y;
        }
        NLOG_INFO(nivra::loggers::VANTEL, "VNC server inner screen has position: " << m_vncX << "," << m_vncY);
    }
}

int KeyInputFilter::keyAtMaskPosition(int x, int y) const
{
    if (m_keyMaskFileName.isEmpty() || !m_keyMask.valid(x, y))
        return Qt::Key_unknown;
    return keyMaskColours().value(m_keyMask.pixel(x, y), Qt::Key_unknown);
}

int KeyInputFilter::drawnKeyAt(const QPoint& position) const
{
    const FrontPanelManager* window = FrontPanelManager::getInstance();
    if (!window || QRect(0, 0, window->width(), window->height()).contains(position))
        return Qt::Key_unknown;
    return keyAtMaskPosition(position.x() + m_vncX, position.y() + m_vncY);
}

bool KeyInputFilter::translateMaskPress(const QMouseEvent* event)
{
    if (!event)
        return false;
    if (event->type() == QEvent::MouseButtonRelease)
        return releaseHeldKey();
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    releaseHeldKey();
    const int key = drawnKeyAt(event->pos());
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (key == Qt::Key_unknown || !target)
        return false;
    postKey(target, QEvent::KeyPress, key);
    if (isHeldKey(key)) {
        m_heldKey = key;
        m_heldKeyTarget = target;
    } else {
        postKey(target, QEvent::KeyRelease, key);
    }
    return true;
}

bool KeyInputFilter::releaseHeldKey()
{
    if (m_heldKey == Qt::Key_unknown)
        return false;
    // A target closed while the key was held leaves the release to whatever
    // has the focus now: the screenshot timer stops on any F12 release.
    QObject* target = m_heldKeyTarget.data();
    if (!target)
        target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (target)
        postKey(target, QEvent::KeyRelease, m_heldKey);
    m_heldKey = Qt::Key_unknown;
    m_heldKeyTarget.clear();
    return true;
}

bool KeyInputFilter::translatePressOn(const QObject* receiver, const QMouseEvent* event)
{
    if (!event || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick &&
                   event->type() != QEvent::MouseButtonRelease))
        return false;
    // Every receiver has a position of its own on the screen, and on a VNC
    // screen the inner screen sits inside the panel's picture: only the
    // position on the whole screen, less the inner screen's place, is the
    // same for all of them.
    QPointF global = event->screenPos();
    if (const auto* widget = qobject_cast<const QWidget*>(receiver))
        global = widget->mapToGlobal(event->pos());
    else if (const auto* window = qobject_cast<const QWindow*>(receiver))
        global = window->mapToGlobal(event->pos());
    const QPointF inner = global - QPointF(m_vncX, m_vncY);
    // A window is given the press of every click, the second one of a
    // double click too, and then the double click: the same click again,
    // which must not press the key a second time. It stops here, so that
    // the widget below does not take it for a press either (a widget gets
    // the double click in place of that press).
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<const QWindow*>(receiver))
        return drawnKeyAt(inner.toPoint()) != Qt::Key_unknown;
    const QMouseEvent moved(event->type(), inner, inner, global, event->button(), event->buttons(), event->modifiers());
    return translateMaskPress(&moved);
}

std::optional<bool> KeyInputFilter::filter(QObject* watched, QEvent* event)
{
    if (!event)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool dark = nivra_system::BacklightButton::getInstance()->isBacklightOff();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (translatePressOn(watched, mouse))
            return true;
        // Touches do nothing while the screen is dark; the key mask's
        // carry the Meta mark and pass.
        return dark && !(mouse->modifiers() & Qt::MetaModifier);
    }
    case QEvent::MouseTrackingChange:
        return dark;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool passes = !dark || (key->modifiers() & Qt::MetaModifier) || key->key() == Qt::Key_F9;
        if (key->key() == Qt::Key_F12) {
            if (widget && widget->hasFocus())
                m_f12ShortPress = true;
            if (FrontPanelManager* window = FrontPanelManager::getInstance())
                window->startScreenShotTimer();
        }
        return !passes;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool passes = !dark || (key->modifiers() & Qt::MetaModifier) || key->key() == Qt::Key_F9;
        if (key->key() == Qt::Key_F12) {
            if (widget && widget->hasFocus() && m_f12ShortPress) {
                QCoreApplication::postEvent(
                    watched, new QKeyEvent(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, QString(), false, 1));
                QCoreApplication::postEvent(
                    watched, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Enter, Qt::NoModifier, QString(), false, 1));
            }
            if (FrontPanelManager* window = FrontPanelManager::getInstance())
                window->stopScreenShotTimer();
        }
        return !passes;
    }
    default:
        return std::nullopt;
    }
}

} // namespace nivra_ui
