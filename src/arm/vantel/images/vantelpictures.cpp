// Draws the GUI's pictures and writes them, with the resource list that
// names each one, into an output directory:
//   vantelpictures <output directory>
// Every picture is one row of the table below: its resource name, its size
// (taken from the name when the name carries it) and how it is drawn. A
// picture that forms ask for under a second spelling gets that spelling as
// an alias in the resource list.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextStream>
#include <QVector>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QColor ORANGE(0xff, 0xc2, 0x0f);
const QColor DARK_GREY(0x5c, 0x5b, 0x57);
const QColor KEY_GREY(0x4a, 0x50, 0x58);
const QColor KEY_PRESSED(0x7a, 0x86, 0x94);
const QColor PANEL(0xda, 0xde, 0xe0);
const QColor GREEN(0x2e, 0xa0, 0x43);
const QColor RED(0xd0, 0x21, 0x21);
const QColor YELLOW(0xf2, 0xc0, 0x1e);
const QColor BLUE(0x1d, 0x4f, 0x91);
const QColor AMBER(0xe0, 0x80, 0x10);

using Draw = std::function<void(QPainter&, const QSizeF&)>;

// One row of the table, which main() turns into one PNG file. The name serves both as the path
// below the output directory and as the entry in the resource list; an alias adds another list
// entry for the same file without drawing it again.
struct Picture
{
    QString name;        // below ":/images/"
    QSize size;          // empty: from the name
    Draw draw;
    QStringList aliases; // other spellings of the same picture
};

// Round caps and joins make a stroke reach half its width beyond its points: a line of width 2
// that ends at x = 1 just touches the picture's edge at 0. Shapes that must not be cut off are
// therefore drawn a little inside the picture.
QPen pen(const QColor& colour, double width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// --- Load symbols: a coil, a capacitor and a resistor, drawn upright. -----

Draw inductive(const QColor& colour)
{
    // The colour is captured by value because the closure is kept in the table and runs after this
    // function has returned. The same holds for the captures of the other drawing functions.
    return [colour](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        // A sixth of the shorter side, but at least one pixel so that small symbols stay visible:
        // 16 x 40 gives 2.7 and 6 x 13 gives 1.
        p.setPen(pen(colour, std::max(1.0, std::min(w, h) / 6)));
        QPainterPath path;
        path.moveTo(w / 2, 0);
        path.lineTo(w / 2, h * 0.15);
        const int loops = 3;
        // The leads take 15% of the height at each end and the loops share the other 70%. At 20
        // pixels high the loops start at 3, are 4.67 high each and end at 17.
        const double step = h * 0.7 / loops;
        for (int i = 0; i < loops; ++i) {
            const double top = h * 0.15 + i * step;
            // With both control points at 1.05 w, the curve swings out only three quarters of the
            // way from the middle, to 0.91 w. The loop and half its stroke stay inside the picture
            // although the control points do not.
            path.cubicTo(w * 1.05, top, w * 1.05, top + step, w / 2, top + step);
        }
        path.lineTo(w / 2, h);
        p.drawPath(path);
    };
}

Draw capacitive(const QColor& colour)
{
    return [colour](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        p.setPen(pen(colour, std::max(1.0, std::min(w, h) / 6)));
        p.drawLine(QPointF(w / 2, 0), QPointF(w / 2, h * 0.42));
        p.drawLine(QPointF(w / 2, h * 0.58), QPointF(w / 2, h));
        // The plates lie 16% of the height apart and their stroke takes about half of that. At 40
        // pixels high a gap of 3.1 remains between them; at 13 pixels the minimum stroke of 1.5
        // still leaves 0.6. A thicker stroke would soon join the plates into one block.
        p.setPen(pen(colour, std::max(1.5, h / 12)));
        p.drawLine(QPointF(w * 0.1, h * 0.42), QPointF(w * 0.9, h * 0.42));
        p.drawLine(QPointF(w * 0.1, h * 0.58), QPointF(w * 0.9, h * 0.58));
    };
}

Draw resistive(const QColor& colour)
{
    return [colour](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        p.setPen(pen(colour, std::max(1.0, std::min(w, h) / 6)));
        // The leads stop at the box, which is not filled, so no line runs through the resistor and
        // the background shows inside it.
        p.drawLine(QPointF(w / 2, 0), QPointF(w / 2, h * 0.2));
        p.drawLine(QPointF(w / 2, h * 0.8), QPointF(w / 2, h));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(w * 0.15, h * 0.2, w * 0.7, h * 0.6));
    };
}

// --- Keys and buttons. ----------------------------------------------------

Draw key(const QColor& top, const QColor& bottom)
{
    return [top, bottom](QPainter& p, const QSizeF& s) {
        QLinearGradient fill(0, 0, 0, s.height());
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        p.setPen(pen(bottom.darker(140), 1));
        p.setBrush(fill);
        // Half a pixel in from each side puts the 1-pixel rim on the centres of the pixels. On
        // whole coordinates antialiasing would smear it over two rows.
        p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 5, 5);
    };
}

// One half of a two-position switch: rounded on its outer side only, so
// that two halves side by side read as one switch.
Draw toggleHalf(bool left, const QColor& top, const QColor& bottom)
{
    return [left, top, bottom](QPainter& p, const QSizeF& s) {
        QLinearGradient fill(0, 0, 0, s.height());
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        p.setPen(pen(bottom.darker(140), 1));
        p.setBrush(fill);
        const QRectF body(0.5, 0.5, s.width() - 1, s.height() - 1);
        QPainterPath shape;
        shape.addRoundedRect(body, 6, 6);
        // Square off the inner side.
        QPainterPath inner;
        // Covers the half that touches the other switch half. For the left half of a 70-pixel
        // switch that is x = 35 to 69.5, which hides the two rounded corners there and leaves the
        // outer ones.
        inner.addRect(left ? body.adjusted(body.width() / 2, 0, 0, 0) : body.adjusted(0, 0, -body.width() / 2, 0));
        // united() merges the two shapes into one outline, so the rim runs around the whole and no
        // line shows where they overlap.
        p.drawPath(shape.united(inner));
    };
}

Draw blankKey()
{
    return [](QPainter& p, const QSizeF& s) {
        p.setPen(pen(QColor(0xa0, 0xa4, 0xa8), 1));
        p.setBrush(PANEL);
        p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 5, 5);
    };
}

// Points left at angle 0. Positive angles turn clockwise on the screen, so 90 points up, 180 right
// and -90 down. The move and the turn stay on the painter, so whatever a caller draws afterwards
// is moved and turned as well.
Draw arrow(const QColor& colour, double angleDegrees)
{
    return [colour, angleDegrees](QPainter& p, const QSizeF& s) {
        p.translate(s.width() / 2, s.height() / 2);
        p.rotate(angleDegrees);
        // Taken from the shorter side, so that the arrow fits whichever way it is turned: 24 x 16
        // gives r = 6.4, an arrow 12.8 long.
        const double r = std::min(s.width(), s.height()) * 0.4;
        QPainterPath path;
        path.moveTo(-r, 0);
        path.lineTo(0, -r);
        path.lineTo(0, -r * 0.45);
        path.lineTo(r, -r * 0.45);
        path.lineTo(r, r * 0.45);
        path.lineTo(0, r * 0.45);
        path.lineTo(0, r);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(path);
    };
}

Draw backspace()
{
    return [](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        QPainterPath path;
        path.moveTo(1, h / 2);
        path.lineTo(h / 2, 1);
        path.lineTo(w - 1, 1);
        path.lineTo(w - 1, h - 1);
        path.lineTo(h / 2, h - 1);
        path.closeSubpath();
        p.setPen(pen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // The tip's slope takes half the height, so at 42 x 22 the box behind it runs from 11 to
        // 41. Its middle lies near 60% of the width, and that is where the cross goes.
        const QPointF c(w * 0.6, h / 2);
        const double r = h * 0.22;
        p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    };
}

Draw shiftArrow()
{
    return [](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        QPainterPath path;
        path.moveTo(w / 2, 1);
        // The head takes the upper 55% of the height and the stem the middle 44% of the width. At
        // 22 pixels wide the head stands out about 5 on each side.
        path.lineTo(w - 1, h * 0.55);
        path.lineTo(w * 0.72, h * 0.55);
        path.lineTo(w * 0.72, h - 1);
        path.lineTo(w * 0.28, h - 1);
        path.lineTo(w * 0.28, h * 0.55);
        path.lineTo(1, h * 0.55);
        path.closeSubpath();
        p.setPen(pen(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
}

Draw verticalArrows(const QColor& colour)
{
    return [colour](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // At 10 x 16 the upper arrow covers 1 to 6.4 and the lower one 9.6 to 15, which leaves 3.2
        // pixels between them.
        p.drawPolygon(QPolygonF({QPointF(w / 2, 1), QPointF(w - 1, h * 0.4), QPointF(1, h * 0.4)}));
        p.drawPolygon(QPolygonF({QPointF(w / 2, h - 1), QPointF(w - 1, h * 0.6), QPointF(1, h * 0.6)}));
    };
}

// The side menu's power-factor item: an inductive and a capacitive symbol.
Draw inductiveCapacitive(const QColor& colour)
{
    return [colour](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        p.save();
        // After the turn by -90 degrees the symbol's own height runs to the right and its width
        // upwards from the bottom edge, which is why its size is given as (h, w * 0.35). In 36 x
        // 10 the coil lies from x = 3.6 to 16.2 and the capacitor from 19.8 to 32.4.
        p.translate(w * 0.1, h);
        p.rotate(-90);
        inductive(colour)(p, QSizeF(h, w * 0.35));
        // Without this the capacitor's move and turn would be added to those of the coil and carry
        // it out of the picture.
        p.restore();
        p.save();
        p.translate(w * 0.55, h);
        p.rotate(-90);
        capacitive(colour)(p, QSizeF(h, w * 0.35));
        p.restore();
    };
}

// The buttons' texts are four centred lines of which the first two are
// empty, so the words begin at the middle whatever font draws them. The
// symbol is fitted by its outline, not its font box, into the upper half.
QRectF largeButtonSymbolArea(const QSizeF& s)
{
    // At 97 x 97 the area is 48.5 x 33 pixels and ends at 42.7, just above the middle at 48.5
    // where the words begin.
    return QRectF(s.width() * 0.25, s.height() * 0.1, s.width() * 0.5, s.height() * 0.34);
}

Draw largeButton(const QColor& face, bool pressed, const QString& symbol)
{
    return [face, pressed, symbol](QPainter& p, const QSizeF& s) {
        // A pressed button moves the whole gradient towards the light: it runs from a lighter face
        // to the face, instead of from the face to a darker one. The symbol stays the same in
        // both.
        key(pressed ? face.lighter(130) : face, pressed ? face : face.darker(150))(p, s);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        // Only sets how finely the outline is described; the scale worked out below decides the
        // size on the button.
        font.setPixelSize(100);
        QPainterPath outline;
        outline.addText(0, 0, font, symbol);
        const QRectF glyph = outline.boundingRect();
        // An outline without any area, as an empty symbol gives, would lead to a division by zero
        // below. The button then keeps its plain face.
        if (glyph.isEmpty())
            return;
        const QRectF area = largeButtonSymbolArea(s);
        // The smaller of the two factors keeps the symbol's proportions and makes it fit both
        // ways. An outline of 60 x 80 in an area of 48.5 x 33 would allow 0.81 across but 0.41
        // down, so 0.41 is used.
        const double scale = std::min(area.width() / glyph.width(), area.height() / glyph.height());
        // The three steps act on the outline in reverse order: its centre is moved to the origin,
        // it is scaled there, and then it goes to the centre of the area. In another order the
        // scale would also shift the symbol.
        p.translate(area.center());
        p.scale(scale, scale);
        p.translate(-glyph.center());
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(outline);
    };
}

// --- Status bar icons. ----------------------------------------------------

Draw battery(double level, const QColor& colour)
{
    // The level is the filled share of the body, from above 0 to 1. A negative level stands for no
    // battery and draws a red stroke across the empty body; exactly 0 would draw the body alone.
    return [level, colour](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        const QRectF body(1, h * 0.25, w - 5, h * 0.5);
        p.setPen(pen(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(body);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(w - 4, h * 0.38, 3, h * 0.24));
        if (level > 0) {
            p.setBrush(colour);
            // Two pixels stay free inside the body on each side. At 24 x 20 the body is 19 wide,
            // so 15 can be filled and a level of 0.5 fills 7.5 of them.
            p.drawRect(QRectF(body.left() + 2, body.top() + 2, (body.width() - 4) * level, body.height() - 4));
        } else if (level < 0) {
            p.setPen(pen(RED, 2));
            p.drawLine(body.topLeft() + QPointF(2, 2), body.bottomRight() - QPointF(2, 2));
        }
    };
}

Draw plug()
{
    return [](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        p.setPen(pen(Qt::white, 2));
        p.drawLine(QPointF(w * 0.35, 2), QPointF(w * 0.35, h * 0.35));
        p.drawLine(QPointF(w * 0.65, 2), QPointF(w * 0.65, h * 0.35));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(w * 0.2, h * 0.35, w * 0.6, h * 0.35), 3, 3);
        p.drawLine(QPointF(w / 2, h * 0.7), QPointF(w / 2, h - 1));
    };
}

// Takes 0 to 3 arcs. Three are drawn in any case, the first ones in the colour and the rest in
// grey, so that the icon keeps its shape at each strength; 0 also gets a red stroke across it.
Draw wireless(int arcs, const QColor& colour)
{
    return [arcs, colour](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        const QPointF base(w / 2, h - 3);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(base, 2, 2);
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 3; ++i) {
            p.setPen(pen(i <= arcs ? colour : QColor(0x80, 0x80, 0x80), 2));
            const double r = i * h * 0.27;
            // QPainter counts arc angles in sixteenths of a degree, counterclockwise from three
            // o'clock. Starting at 45 and spanning 90 degrees gives the quarter circle that opens
            // upwards. At 20 pixels high the radii are 5.4, 10.8 and 16.2 around a centre at y =
            // 17, so the largest arc peaks at 0.8.
            p.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        }
        if (arcs == 0) {
            p.setPen(pen(RED, 2));
            p.drawLine(QPointF(2, 2), QPointF(w - 2, h - 2));
        }
    };
}

Draw loggerIcon(const QColor& colour, bool clock)
{
    return [colour, clock](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        // Leaves room for half the stroke of 1.5: at 16 x 20 the radius is 6.5 and the ring ends
        // at 7.25 of the 8 pixels available.
        const double r = std::min(w, h) / 2 - 1.5;
        const QPointF c(w / 2, h / 2);
        p.setPen(pen(colour, 1.5));
        // The clock is a ring, because its hands are drawn in the same colour and would vanish on
        // a filled disc.
        p.setBrush(clock ? Qt::NoBrush : QBrush(colour));
        p.drawEllipse(c, r, r);
        if (clock) {
            p.drawLine(c, c + QPointF(0, -r * 0.7));
            p.drawLine(c, c + QPointF(r * 0.5, 0));
        }
    };
}

// --- Symbols on plain pictures. -------------------------------------------

Draw tick(const QColor& colour)
{
    return [colour](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        // An eighth of the width, at least 2; the results at 32 x 32 get a stroke of 4. cross()
        // uses the same rule, so both marks look equally heavy side by side.
        p.setPen(pen(colour, std::max(2.0, w / 8)));
        p.drawPolyline(QPolygonF({QPointF(w * 0.15, h * 0.55), QPointF(w * 0.4, h * 0.8), QPointF(w * 0.85, h * 0.2)}));
    };
}

Draw cross(const QColor& colour)
{
    return [colour](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        p.setPen(pen(colour, std::max(2.0, w / 8)));
        p.drawLine(QPointF(w * 0.2, h * 0.2), QPointF(w * 0.8, h * 0.8));
        p.drawLine(QPointF(w * 0.2, h * 0.8), QPointF(w * 0.8, h * 0.2));
    };
}

Draw circularArrow(const QColor& colour, bool clockwise)
{
    return [colour, clockwise](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        const double r = std::min(w, h) * 0.35;
        const QPointF c(w / 2, h / 2);
        p.setPen(pen(colour, std::max(2.0, w / 10)));
        // Both arcs start at 120 degrees and leave a gap of 60. Clockwise by 300 degrees ends at
        // -180, the same point as 180; counterclockwise ends at 420, the same as 60. The angle
        // below repeats these two ends and has to change with them.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 120 * 16, clockwise ? -300 * 16 : 300 * 16);
        const double a = (clockwise ? 180.0 : 60.0) * M_PI / 180;
        // The sine is subtracted because the angle counts counterclockwise while y grows downwards
        // in the picture.
        const QPointF tip(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const double k = r * 0.45;
        const double dir = clockwise ? 1 : -1;
        p.drawPolygon(QPolygonF({tip + QPointF(-k, 0), tip + QPointF(k, 0), tip + QPointF(0, dir * k)}));
    };
}

Draw caution()
{
    return [](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        p.setPen(pen(Qt::black, 2));
        p.setBrush(YELLOW);
        p.drawPolygon(QPolygonF({QPointF(w / 2, 2), QPointF(w - 2, h - 2), QPointF(2, h - 2)}));
        p.setPen(pen(Qt::black, std::max(2.0, w / 12)));
        p.drawLine(QPointF(w / 2, h * 0.35), QPointF(w / 2, h * 0.68));
        // With a round-capped pen a single point becomes a disc as wide as the stroke, here 4
        // pixels at 48 x 48. This is the dot of the exclamation mark.
        p.drawPoint(QPointF(w / 2, h * 0.82));
    };
}

// The connection check's warning: a white exclamation mark on an amber disc,
// unlike the red cross of a failed result beside it.
Draw exclamation()
{
    return [](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        const double r = std::min(w, h) / 2 - 1;
        const QPointF c(w / 2, h / 2);
        p.setPen(pen(AMBER.darker(130), 1));
        p.setBrush(AMBER);
        p.drawEllipse(c, r, r);
        const double stroke = std::max(2.0, w / 8);
        p.setPen(pen(Qt::white, stroke));
        p.drawLine(QPointF(c.x(), h * 0.22), QPointF(c.x(), h * 0.55));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The dot is a little wider than the bar above it: at 32 x 32 the stroke is 4 and the dot
        // 4.8 across.
        p.drawEllipse(QPointF(c.x(), h * 0.76), stroke * 0.6, stroke * 0.6);
    };
}

Draw camera()
{
    return [](QPainter& p, const QSizeF& s) {
        const double w = s.width(), h = s.height();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x33, 0x33));
        p.drawRoundedRect(QRectF(w * 0.1, h * 0.3, w * 0.8, h * 0.5), 8, 8);
        // Reaches 2% of the height into the body below it, so that no seam shows between the two
        // shapes.
        p.drawRect(QRectF(w * 0.35, h * 0.2, w * 0.3, h * 0.12));
        p.setBrush(Qt::white);
        // Both radii come from the width, so the lens is round whatever the height of the picture.
        p.drawEllipse(QPointF(w / 2, h * 0.55), w * 0.17, w * 0.17);
        p.setBrush(QColor(0x33, 0x33, 0x33));
        p.drawEllipse(QPointF(w / 2, h * 0.55), w * 0.11, w * 0.11);
    };
}

Draw splash()
{
    return [](QPainter& p, const QSizeF& s) {
        QLinearGradient fill(0, 0, 0, s.height());
        fill.setColorAt(0, Qt::white);
        fill.setColorAt(1, PANEL);
        p.fillRect(QRectF(QPointF(0, 0), s), fill);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(36);
        p.setFont(font);
        p.setPen(BLUE);
        p.drawText(QRectF(QPointF(0, 0), s), Qt::AlignCenter, QStringLiteral("TARVO"));
    };
}

// A pale coil and capacitor behind the curves of the power-factor charts.
Draw watermark()
{
    return [](QPainter& p, const QSizeF& s) {
        p.setOpacity(0.15);
        const double h = s.height() * 0.9;
        const double w = h * 0.4;
        // The symbols are w wide and stand 0.6 w apart, 2.6 w in all, so starting 1.3 w to the
        // left of the middle centres the pair. At 72 x 40 the width is 14.4: the coil starts at
        // 17.3 and the capacitor covers 40.3 to 54.7.
        p.translate(s.width() / 2 - w * 1.3, s.height() * 0.05);
        inductive(Qt::black)(p, QSizeF(w, h));
        // Counts from the coil's position, not from the picture's edge, because moves of the
        // painter add up.
        p.translate(w * 1.6, 0);
        capacitive(Qt::black)(p, QSizeF(w, h));
    };
}

// Rounded for the distortion indicators and square for the memory gauge, whose segments have
// separate 1-pixel ends.
Draw bar(const QColor& colour, bool rounded)
{
    return [colour, rounded](QPainter& p, const QSizeF& s) {
        QLinearGradient fill(0, 0, 0, s.height());
        fill.setColorAt(0, colour.lighter(130));
        fill.setColorAt(1, colour.darker(120));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        if (rounded)
            p.drawRoundedRect(QRectF(QPointF(0, 0), s), 3, 3);
        else
            p.drawRect(QRectF(QPointF(0, 0), s));
    };
}

Draw spinButton(bool plus, bool pressed)
{
    return [plus, pressed](QPainter& p, const QSizeF& s) {
        // The face comes first, because the arrow lies on top of it and leaves the painter moved
        // and turned.
        key(pressed ? KEY_PRESSED : QColor(0x6a, 0x72, 0x7c), pressed ? KEY_GREY : QColor(0x3a, 0x40, 0x48))(p, s);
        arrow(Qt::white, plus ? 90 : -90)(p, s);
    };
}

Draw valueBackground()
{
    return [](QPainter& p, const QSizeF& s) {
        p.setPen(pen(QColor(0x80, 0x80, 0x80), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1));
    };
}

// --- The front panel around the inner screen, for a VNC viewer. ---------
// Each key is filled with the colour that stands for it in the key mask, so
// the picture is its own mask; the inner screen (480 x 272) sits at
// KEY_MASK_SCREEN_X, KEY_MASK_SCREEN_Y. Below the cursor keys sit the
// backlight key (F9) and F12, the Enter key that takes a screenshot when
// held. Drawn without antialiasing so the key colours stay exact.

Draw keyMaskPanel()
{
    return [](QPainter& p, const QSizeF& s) {
        // main() switches antialiasing on for each painter, so it is switched off here again. A
        // blended pixel at a key's edge would have a colour that belongs to no key.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.fillRect(QRectF(QPointF(0, 0), s), QColor(0x3a, 0x3f, 0x45));
        // Leaves a dark rim of 6 pixels on each side of the inner screen: 34 to 526 around 40 to
        // 520, and 34 to 318 around 40 to 312.
        p.fillRect(QRect(34, 34, 492, 284), QColor(0x20, 0x22, 0x25));
        p.fillRect(QRect(40, 40, 480, 272), Qt::black);
        struct Key
        {
            QRect rect;
            QRgb colour;
            const char* label;
        };
        // Each key has a colour of its own, which also differs from those of the panel, the rim
        // and the screen, so a pixel's colour is enough to tell the key. A key added here needs an
        // unused colour and 13 free rows above it for its label.
        const Key keys[] = {
            {QRect(50, 336, 100, 40), 0xFF640000u, "F1"},   {QRect(170, 336, 100, 40), 0xFF780000u, "F2"},
            {QRect(290, 336, 100, 40), 0xFF8C0000u, "F3"},  {QRect(410, 336, 100, 40), 0xFFA00000u, "F4"},
            {QRect(550, 40, 70, 28), 0xFF000064u, "F5"},    {QRect(550, 84, 70, 28), 0xFF000078u, "F6"},
            {QRect(550, 128, 70, 28), 0xFF00008Cu, "F7"},   {QRect(550, 172, 70, 28), 0xFF0000A0u, "F8"},
            {QRect(550, 216, 70, 28), 0xFF0000B4u, "Up"},   {QRect(550, 260, 70, 28), 0xFF0000DCu, "Enter"},
            {QRect(550, 304, 70, 28), 0xFF0000C8u, "Down"}, {QRect(530, 348, 46, 28), 0xFF006400u, "F9"},
            {QRect(584, 348, 46, 28), 0xFF007800u, "F12"},
        };
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        for (const Key& k : keys) {
            p.fillRect(k.rect, QColor::fromRgba(k.colour));
            // The label sits in a strip of the panel's colour above the key,
            // so every pixel of the key keeps the key's colour.
            p.setPen(QColor(0xe0, 0xe4, 0xe8));
            // For F1, whose top is at 336, the strip starts at 323, below the rim's end at 318,
            // and leaves one free row above the key.
            p.drawText(QRect(k.rect.left(), k.rect.top() - 13, k.rect.width(), 12), Qt::AlignCenter,
                       QString::fromLatin1(k.label));
        }
    };
}

// --- Wiring pictures of the topologies. ----------------------------------
// One schematic per topology and region: the source's windings on the
// left, the lines in the region's phase colours to the load on the right
// and the current clamps on the measured lines. The "-V" overlay of the
// same size holds only the voltage leads of an energy study, so that the
// pages can paint it over the wiring.

const QSize TOPOLOGY_PICTURE(246, 215);

// The entries of phase are the lines A to C, or L1 to L3, in that order. The code becomes the end
// of the picture names built in pictures(), so changing it renames the resources.
struct RegionWiring
{
    const char* code;
    QColor phase[3];
    QColor neutral;
    QColor earth;
    bool numberedPhases; // "L1" rather than "A"
};

// The neutral is white in the US and CA rows, which is why drawWire() treats white separately. The
// last value also decides whether the earth cap on the region's decal gets yellow bands.
const RegionWiring REGIONS[] = {
    {"US", {Qt::black, QColor(0xF4, 0x06, 0x49), QColor(0x02, 0x00, 0xF5)}, Qt::white, GREEN, false},
    {"CA", {QColor(0xF4, 0x06, 0x49), Qt::black, QColor(0x02, 0x00, 0xF5)}, Qt::white, GREEN, false},
    {"EU", {QColor(0x98, 0x44, 0x2F), Qt::black, QColor(0x89, 0x8B, 0x90)}, QColor(0x1E, 0x6F, 0xD9), GREEN, true},
    {"UK", {QColor(0xF4, 0x06, 0x49), QColor(0xFF, 0xC8, 0x00), QColor(0x02, 0x00, 0xF5)}, Qt::black, GREEN, true},
    {"CN",
     {QColor(0xFF, 0xC8, 0x00), QColor(0x1A, 0xC6, 0x1A), QColor(0xF4, 0x06, 0x49)},
     QColor(0x5A, 0xB4, 0xF0),
     GREEN,
     true},
};

// The three delta kinds share one triangle in drawSource(): OPEN_DELTA leaves out the winding
// between the outer phases, and HIGH_LEG_DELTA adds a tap and a neutral to it.
enum class Source { SINGLE, SPLIT, WYE, DELTA, OPEN_DELTA, HIGH_LEG_DELTA };

// Clamps and leads name lines by number, and those lines have to exist for the chosen source and
// earthing. A clamp's line is used without a check in wiring(), while voltageLeads() leaves out a
// phase that is absent. The neutral may be listed only where drawSource() gives it a position.
struct TopologyWiring
{
    const char* namePart;
    Source source;
    bool earthed;
    QVector<int> clamps; // phases 0 to 2 with a current clamp
    QVector<int> leads; // phases 0 to 2 with a voltage lead, 3 the neutral
};

// The listed topologies in menu order; none exists for the corner-grounded
// and the two-and-a-half element wirings.
const TopologyWiring TOPOLOGY_WIRINGS[] = {
    {"4719-1ph", Source::SINGLE, true, {0}, {0, 3}},
    {"4719-1ph-IT", Source::SINGLE, false, {0}, {0, 1}},
    {"4719-Split", Source::SPLIT, true, {0, 1}, {0, 1, 3}},
    {"4719-Wye", Source::WYE, true, {0, 1, 2}, {0, 1, 2, 3}},
    {"4719-Wye-IT", Source::WYE, false, {0, 1, 2}, {0, 1, 2}},
    {"4719-Wye-Bal", Source::WYE, true, {0}, {0, 3}},
    {"4719-Delta", Source::DELTA, false, {0, 1, 2}, {0, 1, 2}},
    {"4719-Aron", Source::DELTA, false, {0, 2}, {0, 1, 2}},
    {"4719-Delta-OL", Source::OPEN_DELTA, false, {0, 1, 2}, {0, 1, 2}},
    {"4719-High-Leg-Delta", Source::HIGH_LEG_DELTA, true, {0, 1, 2}, {0, 1, 2, 3}},
    {"4719-Delta-Bal", Source::DELTA, false, {0}, {0, 1}},
};

// Where the lines run: phases 0 to 2 and the neutral (3), -1 when absent.
struct LineLayout
{
    double y[4];
    // Holds a real point only where y is set; for an absent line it stays at the origin.
    QPointF start[4]; // where the source feeds the line
};

// Columns of the schematic from left to right: line names from 62 to 92, the clamp ring around 104
// with its label up to 139, the voltage leads at 140 to 194 and the load from 212. Moving one of
// them means checking its neighbours, also in the overlay.
const double LINE_START_X = 62, CLAMP_X = 104, LOAD_X = 212;

// Draws a winding as four bumps on the straight line between two points. Which side the bumps are
// on follows from the direction, so swapping the two points turns them over.
void drawCoil(QPainter& p, const QPointF& from, const QPointF& to)
{
    const QPointF along = (to - from) / 4;
    // Bumps of one height whatever the winding's length, so that the
    // windings of a triangle stay apart.
    const double length = std::hypot(along.x(), along.y());
    // A vector of length 6 at right angles to the winding. A coil drawn downwards gets (-6, 0), so
    // its bumps face left. A winding of no length gets a zero vector instead of a division by
    // zero.
    const QPointF normal = length > 0 ? QPointF(-along.y(), along.x()) * (6 / length) : QPointF();
    QPainterPath path;
    path.moveTo(from);
    for (int i = 0; i < 4; ++i) {
        const QPointF a = from + along * i;
        // Both control points lie 6 off the line, so the bump itself rises to three quarters of
        // that, 4.5 pixels.
        path.cubicTo(a + normal, a + along + normal, a + along);
    }
    p.setPen(pen(DARK_GREY, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void drawEarth(QPainter& p, const QPointF& at, const QColor& colour)
{
    p.setPen(pen(colour, 2));
    p.drawLine(at, at + QPointF(0, 8));
    // The bars are 14, 9 and 4 wide and 3 apart, so the symbol ends 14 below its starting point.
    for (int i = 0; i < 3; ++i)
        p.drawLine(at + QPointF(-7 + 2.5 * i, 8 + 3 * i), at + QPointF(7 - 2.5 * i, 8 + 3 * i));
}

// A wire in a phase colour; a white one gets a grey edge to show on white.
void drawWire(QPainter& p, const QPolygonF& points, const QColor& colour, double width)
{
    // The grey line goes under the white one and is 2 wider: a wire of 3 on a line of 5 leaves a
    // 1-pixel edge on each side.
    if (colour == QColor(Qt::white)) {
        p.setPen(pen(QColor(0x90, 0x90, 0x90), width + 2));
        p.drawPolyline(points);
    }
    p.setPen(pen(colour, width));
    p.drawPolyline(points);
}

// Draws the source on the left and returns where its lines start and at which height they run.
// Both wiring() and voltageLeads() take their positions from here, which keeps the overlay's leads
// on the lines of the picture below.
LineLayout drawSource(QPainter& p, const TopologyWiring& t, const RegionWiring& r)
{
    LineLayout lines = {{-1, -1, -1, -1}, {}};
    switch (t.source) {
    case Source::SINGLE: {
        lines.y[0] = 50;
        // With an earth the second conductor is the neutral (3). Without one it is phase 1, so it
        // gets that phase's colour and name and no earth symbol.
        lines.y[t.earthed ? 3 : 1] = 130;
        drawCoil(p, QPointF(30, 62), QPointF(30, 118));
        p.setPen(pen(DARK_GREY, 2));
        p.drawLine(QPointF(30, 50), QPointF(30, 62));
        p.drawLine(QPointF(30, 118), QPointF(30, 130));
        lines.start[0] = QPointF(30, 50);
        lines.start[t.earthed ? 3 : 1] = QPointF(30, 130);
        if (t.earthed)
            drawEarth(p, QPointF(30, 130), r.earth);
        break;
    }
    case Source::SPLIT:
        lines.y[0] = 40;
        lines.y[3] = 95;
        lines.y[1] = 150;
        drawCoil(p, QPointF(30, 46), QPointF(30, 89));
        drawCoil(p, QPointF(30, 101), QPointF(30, 144));
        p.setPen(pen(DARK_GREY, 2));
        p.drawLine(QPointF(30, 40), QPointF(30, 46));
        p.drawLine(QPointF(30, 89), QPointF(30, 101));
        p.drawLine(QPointF(30, 144), QPointF(30, 150));
        lines.start[0] = QPointF(30, 40);
        lines.start[3] = QPointF(30, 95);
        lines.start[1] = QPointF(30, 150);
        // Placed 12 to the left of the centre point, because straight below it the lower winding
        // begins at 101. The line that follows joins the two.
        drawEarth(p, QPointF(18, 95), r.earth);
        p.setPen(pen(r.earth, 2));
        p.drawLine(QPointF(18, 95), QPointF(30, 95));
        break;
    case Source::WYE: {
        const QPointF star(20, 85);
        const QPointF tips[3] = {QPointF(50, 40), QPointF(50, 85), QPointF(50, 130)};
        for (int phase = 0; phase < 3; ++phase) {
            // The coil covers 20% to 85% of the arm, and plain leads fill the rest. On the middle
            // arm, from x = 20 to 50, it runs from 26 to 45.5. The free part near the star point
            // keeps the three coils from running into each other.
            drawCoil(p, star + (tips[phase] - star) * 0.2, star + (tips[phase] - star) * 0.85);
            p.setPen(pen(DARK_GREY, 2));
            p.drawLine(star, star + (tips[phase] - star) * 0.2);
            p.drawLine(star + (tips[phase] - star) * 0.85, tips[phase]);
            lines.y[phase] = tips[phase].y();
            lines.start[phase] = tips[phase];
        }
        // Without an earth the neutral's height stays at -1, which makes wiring() leave the line
        // out.
        if (t.earthed) {
            lines.y[3] = 170;
            lines.start[3] = star;
            drawEarth(p, QPointF(star.x(), 170), r.earth);
        }
        break;
    }
    case Source::DELTA:
    case Source::OPEN_DELTA:
    case Source::HIGH_LEG_DELTA: {
        const QPointF corners[3] = {QPointF(20, 40), QPointF(52, 90), QPointF(20, 140)};
        for (int side = 0; side < 3; ++side) {
            // Side 2 runs from the corner of phase 2 back to that of phase 0. Leaving it out opens
            // the triangle on the left, while its three corners still feed their lines.
            if (t.source == Source::OPEN_DELTA && side == 2)
                continue;
            const QPointF a = corners[side], b = corners[(side + 1) % 3];
            // Drawn backwards, so that the bumps face out of the triangle.
            drawCoil(p, a + (b - a) * 0.85, a + (b - a) * 0.15);
            p.setPen(pen(DARK_GREY, 2));
            p.drawLine(a, a + (b - a) * 0.15);
            p.drawLine(a + (b - a) * 0.85, b);
        }
        for (int phase = 0; phase < 3; ++phase) {
            lines.y[phase] = corners[phase].y();
            lines.start[phase] = corners[phase];
        }
        if (t.source == Source::HIGH_LEG_DELTA) {
            // The centre tap of the winding between the outer phases.
            const QPointF tap(20, 90);
            // Lies below the lowest corner at 140, so that the neutral passes clear of the
            // windings. wiring() leads it from the tap sideways to x = 8 and then down to this
            // height, where the earth symbol hangs at the same x.
            lines.y[3] = 175;
            lines.start[3] = tap;
            p.setPen(pen(DARK_GREY, 2));
            p.drawEllipse(tap, 2, 2);
            drawEarth(p, QPointF(8, 175), r.earth);
        }
        break;
    }
    }
    return lines;
}

QString lineName(const RegionWiring& r, int line)
{
    if (line == 3)
        return QStringLiteral("N");
    return r.numberedPhases ? QStringLiteral("L%1").arg(line + 1) : QString(QLatin1Char(char('A' + line)));
}

// Sized in pixels rather than points, so the text keeps its size relative to the drawing whatever
// resolution the image reports.
QFont schematicFont(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

Draw wiring(const TopologyWiring& t, const RegionWiring& r)
{
    // Each layer covers the one before: the lines go over the source, the load box over the lines'
    // right ends, and the clamps come last.
    return [t, r](QPainter& p, const QSizeF& s) {
        p.fillRect(QRectF(QPointF(0, 0), s), Qt::white);
        const LineLayout lines = drawSource(p, t, r);
        // Start beyond both ends, so that the first line found sets them. The load box then spans
        // all lines with 14 to spare above and below: lines from 40 to 150 give a box from 26 to
        // 164.
        double top = s.height(), bottom = 0;
        for (int line = 0; line < 4; ++line) {
            const double y = lines.y[line];
            if (y < 0)
                continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            const QColor colour = line == 3 ? r.neutral : r.phase[line];
            const QPointF from = lines.start[line];
            QPolygonF path;
            path << from;
            if (from.y() != y) {
                // The neutral leaves the star point or the tap downwards
                // (or sideways first, from a tap inside the triangle).
                const double x = line == 3 && t.source == Source::HIGH_LEG_DELTA ? 8 : from.x();
                // The earthed wye's neutral goes from (20, 85) straight down to (20, 170), as x
                // stays that of the star point. The high-leg delta's goes from (20, 90) to (8, 90)
                // and down to (8, 175). The phases start at their own height and skip this step.
                path << QPointF(x, from.y()) << QPointF(x, y);
            }
            path << QPointF(LOAD_X, y);
            drawWire(p, path, colour, 3);
            p.setPen(Qt::black);
            p.setFont(schematicFont(11));
            p.drawText(QRectF(LINE_START_X, y - 16, 30, 14), Qt::AlignLeft | Qt::AlignBottom, lineName(r, line));
        }
        // The load the lines feed.
        p.setPen(pen(Qt::black, 1.5));
        p.setBrush(PANEL);
        const QRectF load(LOAD_X, top - 14, s.width() - LOAD_X - 4, bottom - top + 28);
        p.drawRect(load);
        p.save();
        p.translate(load.center());
        // The text reads upwards after the quarter turn about the box's centre, so the text
        // rectangle takes the box's height as its width and the other way round.
        p.rotate(-90);
        p.setFont(schematicFont(12));
        p.drawText(QRectF(-load.height() / 2, -load.width() / 2, load.height(), load.width()), Qt::AlignCenter,
                   QStringLiteral("Load"));
        p.restore();
        // Current clamps, the arrow pointing to the load.
        for (int phase : t.clamps) {
            const QPointF c(CLAMP_X, lines.y[phase]);
            p.setPen(pen(ORANGE.darker(130), 3));
            // The ring is not filled, so the line can be seen passing through the clamp.
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 9, 9);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            // The tip is 16 to the right of the centre and the base 11, just outside the ring,
            // which reaches 10.5 with half its stroke.
            p.drawPolygon(QPolygonF({c + QPointF(16, 0), c + QPointF(11, -4), c + QPointF(11, 4)}));
            p.setPen(Qt::black);
            p.setFont(schematicFont(11));
            // Named after the phase and not counted through, so a wiring with clamps on phases 0
            // and 2 shows I1 and I3.
            p.drawText(QRectF(c.x() + 11, c.y() - 20, 24, 14), Qt::AlignLeft | Qt::AlignBottom,
                       QStringLiteral("I%1").arg(phase + 1));
        }
    };
}

// Unlike wiring() this fills no background. main() hands over a transparent image, and it has to
// stay that way around the leads for the wiring to show through.
Draw voltageLeads(const TopologyWiring& t, const RegionWiring& r)
{
    return [t, r](QPainter& p, const QSizeF& s) {
        const LineLayout lines = [&] {
            // The line positions only: draw the source on a throw-away picture.
            QImage scratch(s.toSize(), QImage::Format_ARGB32_Premultiplied);
            // Declared after the image, so it is destroyed before it and does not outlive what it
            // paints on. The image is not cleared first because its pixels are thrown away.
            QPainter q(&scratch);
            return drawSource(q, t, r);
        }();
        // In a picture 215 high the leads end at 197, below the lowest line at 175, and their
        // names take the space from 200 to 213.
        const double bottom = s.height() - 18;
        int slot = 0;
        for (int lead : t.leads) {
            // Single-phase IT wirings measure against the second line.
            const int line = lead == 3 || lines.y[lead] >= 0 ? lead : -1;
            // A lead without a line is left out before the slot is counted, so the remaining ones
            // close up and leave no gap.
            if (line < 0)
                continue;
            // Leads are 18 apart in the order of the list: 0, 1 and 3 of the split wiring stand at
            // x = 140, 158 and 176.
            const double x = 140 + 18 * slot++;
            const double y = lines.y[line];
            const QColor colour = line == 3 ? r.neutral : r.phase[line];
            drawWire(p, QPolygonF(QVector<QPointF>{QPointF(x, y), QPointF(x, bottom)}), colour, 1.5);
            p.setPen(pen(Qt::black, 1));
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(x, y), 3, 3);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(x, bottom), 3, 3);
            p.setFont(schematicFont(10));
            // On the unearthed single-phase source the second lead ends on phase 1 and keeps that
            // phase's colour, but its name is "N". Elsewhere the phase leads are V1 to V3.
            const QString name = lead == 3 || (t.source == Source::SINGLE && lead == 1)
                                     ? QStringLiteral("N")
                                     : QStringLiteral("V%1").arg(lead + 1);
            p.drawText(QRectF(x - 9, bottom + 3, 18, 13), Qt::AlignCenter, name);
        }
    };
}

// --- Phase colours: the scheme's end-cap decal and the settings icons. ---

const QSize ENDCAP_DECAL(225, 90);
const QSize PHASE_COLORS_ICON(80, 18);

// One cable end cap: a rounded sleeve over a short wire stub.
void drawEndCap(QPainter& p, const QRectF& cap, const QColor& colour, bool striped)
{
    // For a cap of 30 x 40 the stub is 12 wide and 10 high. On the decal it ends at 60, just above
    // the labels at 62.
    const QRectF stub(cap.center().x() - cap.width() / 5, cap.bottom(), cap.width() * 2 / 5, cap.height() / 4);
    p.setPen(pen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(colour);
    p.drawRect(stub);
    QPainterPath sleeve;
    // A third of the width, 10 for a cap of 30. The two quadratic curves round the upper corners
    // with it, while the lower ones stay square where the stub comes out.
    const double r = cap.width() / 3;
    sleeve.moveTo(cap.bottomLeft());
    sleeve.lineTo(cap.left(), cap.top() + r);
    sleeve.quadTo(cap.topLeft(), QPointF(cap.left() + r, cap.top()));
    sleeve.lineTo(cap.right() - r, cap.top());
    sleeve.quadTo(cap.topRight(), QPointF(cap.right(), cap.top() + r));
    sleeve.lineTo(cap.bottomRight());
    sleeve.closeSubpath();
    p.drawPath(sleeve);
    if (striped) {
        // The protective earth's green with yellow bands.
        p.save();
        p.setClipPath(sleeve);
        p.setPen(pen(YELLOW, 4));
        // Each band rises from y + width at the left edge to y at the right. The first one
        // therefore starts a cap's width above the top, or the upper left corner would stay
        // without bands. The clip cuts off whatever lies outside the sleeve.
        for (double y = cap.top() - cap.width(); y < cap.bottom(); y += 10)
            p.drawLine(QPointF(cap.left(), y + cap.width()), QPointF(cap.right(), y));
        p.restore();
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(QColor(0x40, 0x40, 0x40), 1));
        // The bands have covered the inner half of the outline, so it is drawn once more, without
        // a fill that would hide the bands.
        p.drawPath(sleeve);
    }
    // A highlight down the sleeve, so that black and dark caps read as caps.
    p.setPen(pen(QColor(255, 255, 255, 110), 2));
    p.drawLine(QPointF(cap.left() + r * 0.7, cap.top() + r), QPointF(cap.left() + r * 0.7, cap.bottom() - 3));
}

// The decal of a scheme: the three phases, neutral and earth as labelled
// end caps on a card.
Draw endcapDecal(const RegionWiring& r, bool stripedEarth)
{
    return [r, stripedEarth](QPainter& p, const QSizeF& s) {
        p.setPen(pen(DARK_GREY, 1.5));
        p.setBrush(QColor(0xf7, 0xf7, 0xf4));
        p.drawRoundedRect(QRectF(1, 1, s.width() - 2, s.height() - 2), 8, 8);
        const QColor colours[5] = {r.phase[0], r.phase[1], r.phase[2], r.neutral, r.earth};
        const double width = 30, gap = 12;
        // Five caps of 30 and four gaps of 12 make 198. In a decal 225 wide this leaves 13.5 on
        // each side, and the caps start at 13.5, 55.5, 97.5, 139.5 and 181.5.
        const double left = (s.width() - (5 * width + 4 * gap)) / 2;
        for (int cap = 0; cap < 5; ++cap) {
            const double x = left + cap * (width + gap);
            drawEndCap(p, QRectF(x, 10, width, 40), colours[cap], cap == 4 && stripedEarth);
            const QRectF label(x, 62, width, 20);
            // The earth is marked by its symbol instead of a text, so the label code below is
            // skipped.
            if (cap == 4) {
                drawEarth(p, QPointF(label.center().x(), label.top() + 1), Qt::black);
                continue;
            }
            p.setPen(Qt::black);
            p.setFont(schematicFont(14));
            // The phases read 1 to 3 on each decal, also in the regions that call them A to C.
            p.drawText(label, Qt::AlignCenter, cap == 3 ? QStringLiteral("N") : QString::number(cap + 1));
        }
    };
}

// The settings page's icon of a scheme: the phase names in the phase
// colours, named by their colours ("black-red-blue"). The inverted one
// puts them on a dark ground, where yellow stays readable on the orange
// focus colour.
Draw phaseColorsIcon(bool numbered, const QString& colourNames, bool inverted)
{
    return [numbered, colourNames, inverted](QPainter& p, const QSizeF& s) {
        // Built at the first icon and shared by the later ones. A scheme with a colour that is not
        // listed needs an entry here as well as its name in pictures().
        static const QHash<QString, QColor> COLOURS = {
            {QStringLiteral("black"), QColor(0x00, 0x00, 0x00)}, {QStringLiteral("red"), QColor(0xFF, 0x00, 0x00)},
            {QStringLiteral("blue"), QColor(0x00, 0x00, 0xFF)},  {QStringLiteral("brown"), QColor(0x98, 0x44, 0x2F)},
            {QStringLiteral("grey"), QColor(0x89, 0x8B, 0x90)},  {QStringLiteral("yellow"), QColor(0xFF, 0xC8, 0x00)},
            {QStringLiteral("green"), QColor(0x1A, 0xC6, 0x1A)},
        };
        const QStringList names = colourNames.split(QLatin1Char('-'));
        QStringList parts;
        for (int phase = 0; phase < 3; ++phase)
            parts << (numbered ? QStringLiteral("L%1").arg(phase + 1) : QString(QLatin1Char(char('A' + phase))));
        const QString separator = QStringLiteral(", ");
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        int pixels = 14;
        for (;; --pixels) {
            font.setPixelSize(pixels);
            // Takes the largest size from 14 down at which the joined names fit with 3 pixels free
            // on each side, 74 of 80. The lower limit of 8 ends the loop even when the text is
            // still too wide.
            if (pixels <= 8 || QFontMetricsF(font).horizontalAdvance(parts.join(separator)) <= s.width() - 6)
                break;
        }
        // The ground has to be painted before the names, which would otherwise disappear under it.
        if (inverted) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x30, 0x30, 0x30));
            p.drawRoundedRect(QRectF(0, 0, s.width(), s.height()), 4, 4);
        }
        p.setFont(font);
        const QFontMetricsF metrics(font);
        double x = 3;
        for (int phase = 0; phase < 3; ++phase) {
            if (phase > 0) {
                // The comma belongs to no phase, so it takes whichever of black and white shows on
                // the ground.
                p.setPen(inverted ? Qt::white : Qt::black);
                p.drawText(QRectF(x, 0, s.width(), s.height()), Qt::AlignLeft | Qt::AlignVCenter, separator);
                x += metrics.horizontalAdvance(separator);
            }
            // An unknown colour name, or a scheme with fewer than three names, falls back to
            // black.
            p.setPen(COLOURS.value(names.value(phase), Qt::black));
            p.drawText(QRectF(x, 0, s.width(), s.height()), Qt::AlignLeft | Qt::AlignVCenter, parts[phase]);
            // The names are drawn one at a time because each has its own colour. Moving on by the
            // width in the same font keeps them as closely set as the joined text that was
            // measured above.
            x += metrics.horizontalAdvance(parts[phase]);
        }
    };
}

// Builds the whole table; its order is also the order of the resource list. Nothing is painted
// here, as the rows only hold closures that main() calls. A row without a size needs one in its
// name, or main() stops with an error.
std::vector<Picture> pictures()
{
    std::vector<Picture> table;
    const auto add = [&table](const QString& name, const Draw& draw, QSize size = QSize(),
                              const QStringList& aliases = {}) { table.push_back({name, size, draw, aliases}); };

    // Load symbols of the reading widgets, one per size mode.
    add(QStringLiteral("load-symbols/resistive_load_8px_x_20px.png"), resistive(Qt::black));
    for (const char* size : {"6px_x_13px", "8px_x_20px", "12px_x_30px", "16px_x_40px"}) {
        add(QStringLiteral("load-symbols/inductive_load_%1.png").arg(QLatin1String(size)), inductive(Qt::black));
        add(QStringLiteral("load-symbols/capacitive_load_%1.png").arg(QLatin1String(size)), capacitive(Qt::black));
    }

    // The side menu.
    add(QStringLiteral("side-menu/inductive-capacitive-36x10-white.png"), inductiveCapacitive(Qt::white));
    add(QStringLiteral("side-menu/inductive-capacitive-36x10-black.png"), inductiveCapacitive(Qt::black));
    // This name carries no size, so the row has to give it.
    add(QStringLiteral("vertical-arrows-black-on-orange.png"), verticalArrows(Qt::black), QSize(10, 16));

    // Status bar.
    add(QStringLiteral("header-icons/logger_not_active_icon_16px_x_20px.png"), loggerIcon(QColor(0x9a, 0x9a, 0x9a), false));
    add(QStringLiteral("header-icons/logger_active_icon_16px_x_20px.png"), loggerIcon(GREEN, false));
    add(QStringLiteral("header-icons/logger_postponed_icon_16px_x_20px.png"), loggerIcon(YELLOW, true));
    add(QStringLiteral("header-icons/wireless_disconnected_icon_22px_x_20px.png"), wireless(0, Qt::white));
    add(QStringLiteral("header-icons/wireless_meter_icon_22px_x_20px.png"), wireless(2, Qt::white));
    add(QStringLiteral("header-icons/wireless_active_icon_22px_x_20px.png"), wireless(3, GREEN));
    add(QStringLiteral("header-icons/plug_icon_21px_x_20px.png"), plug());
    add(QStringLiteral("header-icons/battery_icon_none_24px_x_20px.png"), battery(-1, Qt::white));
    // Drawn as a red bar of 10%, because a level of 0 would leave the body without any colour.
    add(QStringLiteral("header-icons/battery_icon_empty_24px_x_20px.png"), battery(0.1, RED));
    add(QStringLiteral("header-icons/battery_icon_quarter_full_24px_x_20px.png"), battery(0.25, YELLOW));
    add(QStringLiteral("header-icons/battery_icon_half_full_24px_x_20px.png"), battery(0.5, GREEN));
    add(QStringLiteral("header-icons/battery_icon_three_quater_full_24px_x_20px.png"), battery(0.75, GREEN));
    add(QStringLiteral("header-icons/battery_icon_full_24px_x_20px.png"), battery(1.0, GREEN));

    // Keyboards: a static and a pressed key for every key width.
    for (int width : {35, 42, 66, 90, 234, 260}) {
        // Width 35 gives the name static_keyboard_key_35px_x_36px.png, from which main() takes the
        // size 35 x 36. The name and the picture can therefore not disagree.
        add(QStringLiteral("keyboard-buttons/static_keyboard_key_%1px_x_36px.png").arg(width),
            key(QColor(0x6a, 0x72, 0x7c), KEY_GREY));
        add(QStringLiteral("keyboard-buttons/click_keyboard_key_%1px_x_36px.png").arg(width),
            key(KEY_PRESSED, QColor(0x5a, 0x64, 0x70)));
    }
    add(QStringLiteral("keyboard-buttons/yellow_selection_key_pressed_42px_x_36px.png"), key(ORANGE, ORANGE.darker(130)));
    add(QStringLiteral("keyboard-buttons/yellow_selection_key_click_42px_x_36px.png"), key(ORANGE.lighter(120), ORANGE));
    add(QStringLiteral("keyboard-buttons/blank_key_42px_x_36px.png"), blankKey());
    add(QStringLiteral("keyboard-buttons/backspace_icon_42px_x_22px.png"), backspace());
    add(QStringLiteral("keyboard-buttons/shift_arrow_22px_x_23px.png"), shiftArrow());
    add(QStringLiteral("keyboard-buttons/left_arrow_32px_x_32px_icon.png"), arrow(Qt::white, 0));
    add(QStringLiteral("keyboard-buttons/right_arrow_32px_x_32px_icon.png"), arrow(Qt::white, 180));

    // Two-position switches (Days/Hours, OFF/ON): "up" is the free half,
    // "down" the pressed or chosen one, "click" the chosen mark drawn over a
    // half. Forms name them with and without ".png".
    const auto toggle = [&add](const QString& base, const Draw& draw) {
        const QString name = QStringLiteral("keyboard-buttons/%1").arg(base);
        // The size is left empty and read from the name. The alias is the same name without its
        // ending, so both spellings lead to one file.
        add(name + QStringLiteral(".png"), draw, QSize(), {name});
    };
    for (const char* width : {"70px_x_36px", "55px_x_36px"}) {
        for (const bool left : {true, false}) {
            const QString side = QLatin1String(left ? "left" : "right");
            toggle(QStringLiteral("toggle_key_%1_up_%2").arg(side, QLatin1String(width)),
                   toggleHalf(left, QColor(0x6a, 0x72, 0x7c), KEY_GREY));
            toggle(QStringLiteral("toggle_key_%1_down_%2").arg(side, QLatin1String(width)),
                   toggleHalf(left, BLUE.lighter(130), BLUE));
        }
    }
    for (const bool left : {true, false})
        toggle(QStringLiteral("toggle_key_%1_click_55px_x_36px").arg(QLatin1String(left ? "left" : "right")),
               toggleHalf(left, BLUE.lighter(130), BLUE));

    // Large buttons of the meter and logger screens; forms name them without ".png".
    const auto large = [&add](const QString& base, const QColor& face, bool pressed, const QString& symbol) {
        const QString name = QStringLiteral("large-buttons/%1").arg(base);
        add(name + QStringLiteral(".png"), largeButton(face, pressed, symbol), QSize(), {name});
    };
    large(QStringLiteral("change_config_static_btn_97px_x_97px"), BLUE, false, QStringLiteral("\u2699"));
    large(QStringLiteral("change_config_push_btn_97px_x_97px"), BLUE, true, QStringLiteral("\u2699"));
    large(QStringLiteral("verify_static_btn_97px_x_97px"), GREEN, false, QStringLiteral("\u2713"));
    large(QStringLiteral("verify_push_btn_97px_x_97px"), GREEN, true, QStringLiteral("\u2713"));
    // Logger setup: start a session (a record dot) and edit its setup (a pencil).
    large(QStringLiteral("start_logging_static_btn_97px_x_97px"), GREEN, false, QStringLiteral("\u25CF"));
    large(QStringLiteral("start_logging_push_btn_97px_x_97px"), GREEN, true, QStringLiteral("\u25CF"));
    large(QStringLiteral("edit_static_btn_97px_x_97px"), BLUE, false, QStringLiteral("\u270E"));
    large(QStringLiteral("edit_push_btn_97px_x_97px"), BLUE, true, QStringLiteral("\u270E"));
    // Memory overview: save everything to a USB stick (a downward arrow).
    large(QStringLiteral("save_static_btn_97px_x_97px"), BLUE, false, QStringLiteral("\u21E9"));
    large(QStringLiteral("save_push_btn_97px_x_97px"), BLUE, true, QStringLiteral("\u21E9"));
    // Logger view: stop a session (a square), and the greyed stop and start
    // while a stop sent from here waits for its answer; the hidden button
    // keeps the big-button column's place.
    large(QStringLiteral("stop_logging_static_btn_97px_x_97px"), RED, false, QStringLiteral("\u25A0"));
    large(QStringLiteral("stop_logging_push_btn_97px_x_97px"), RED, true, QStringLiteral("\u25A0"));
    large(QStringLiteral("stop_logging_inactive_static_btn_97px_x_97px"), DARK_GREY, false, QStringLiteral("\u25A0"));
    large(QStringLiteral("stop_logging_inactive_push_btn_97px_x_97px"), DARK_GREY, true, QStringLiteral("\u25A0"));
    large(QStringLiteral("start_logging_inactive_static_btn_97px_x_97px"), DARK_GREY, false, QStringLiteral("\u25CF"));
    large(QStringLiteral("start_logging_inactive_push_btn_97px_x_97px"), DARK_GREY, true, QStringLiteral("\u25CF"));
    // Draws nothing, so the picture stays as transparent as main() made it.
    add(QStringLiteral("large-buttons/hidden_btn_97px_x_97px.png"), [](QPainter&, const QSizeF&) {}, QSize(),
        {QStringLiteral("large-buttons/hidden_btn_97px_x_97px")});

    // Harmonic distortion indicators.
    for (const auto& thd : {qMakePair(QStringLiteral("red"), RED), qMakePair(QStringLiteral("green"), GREEN),
                            qMakePair(QStringLiteral("yellow"), YELLOW)}) {
        const QString name = QStringLiteral("thd_%1_12px_x_28px").arg(thd.first);
        add(name + QStringLiteral(".png"), bar(thd.second, true), QSize(), {name});
    }

    // Memory gauge: used, free and warning segments with their 1-pixel ends.
    add(QStringLiteral("memory-gauge/value1.png"), bar(BLUE, false), QSize(150, 37));
    add(QStringLiteral("memory-gauge/value2.png"), bar(GREEN, false), QSize(150, 37));
    add(QStringLiteral("memory-gauge/value2-red.png"), bar(RED, false), QSize(150, 37));
    add(QStringLiteral("memory-gauge/value3.png"), bar(QColor(0xc8, 0xcc, 0xd0), false), QSize(150, 37));
    // The ends are one pixel wide and a darker shade of their segment, which closes the segment
    // with a visible edge.
    add(QStringLiteral("memory-gauge/tail1.png"), bar(BLUE.darker(150), false), QSize(1, 37));
    add(QStringLiteral("memory-gauge/tail2.png"), bar(GREEN.darker(150), false), QSize(1, 37));
    add(QStringLiteral("memory-gauge/tail2-red.png"), bar(RED.darker(150), false), QSize(1, 37));
    add(QStringLiteral("memory-gauge/tail3.png"), bar(QColor(0x90, 0x94, 0x98), false), QSize(1, 37));

    // Date and time editor columns.
    for (const auto& column : {qMakePair(QStringLiteral("date"), 69), qMakePair(QStringLiteral("time"), 44)}) {
        // A column's buttons and its value field share one width, 69 for the date and 44 for the
        // time; only their heights differ.
        const QSize button(column.second, 38);
        add(QStringLiteral("date-time-editor/addition_%1.png").arg(column.first), spinButton(true, false), button);
        add(QStringLiteral("date-time-editor/addition_%1-pressed.png").arg(column.first), spinButton(true, true), button);
        add(QStringLiteral("date-time-editor/subtraction_%1.png").arg(column.first), spinButton(false, false), button);
        add(QStringLiteral("date-time-editor/subtraction_%1-pressed.png").arg(column.first), spinButton(false, true),
            button);
        add(QStringLiteral("date-time-editor/background_%1.png").arg(column.first), valueBackground(),
            QSize(column.second, 51));
    }
    add(QStringLiteral("date-time-editor/ampm.png"), key(QColor(0x6a, 0x72, 0x7c), KEY_GREY), QSize(55, 36));
    add(QStringLiteral("date-time-editor/ampm-pressed.png"), key(KEY_PRESSED, KEY_GREY), QSize(55, 36));

    // Connection verification results and phase arrows.
    const QSize result(32, 32);
    add(QStringLiteral("verification/verification-result-ok.png"), tick(GREEN), result);
    add(QStringLiteral("verification/verification-result-no.png"), cross(QColor(0x80, 0x80, 0x80)), result);
    add(QStringLiteral("verification/verification-result-error.png"), cross(RED), result);
    add(QStringLiteral("verification/verification-result-cw-black.png"), circularArrow(Qt::black, true), result);
    add(QStringLiteral("verification/verification-result-ccw-red.png"), circularArrow(RED, false), result);
    add(QStringLiteral("verification/exclamation-icon.png"), exclamation(), result);
    const QSize phaseArrow(24, 16);
    // arrow() points left at angle 0, so the positive arrows are turned by 180 to point right and
    // the negative ones are not turned.
    add(QStringLiteral("verification/verification-arrow-positive-black.png"), arrow(Qt::black, 180), phaseArrow);
    add(QStringLiteral("verification/verification-arrow-positive-red.png"), arrow(RED, 180), phaseArrow);
    add(QStringLiteral("verification/verification-arrow-negative-black.png"), arrow(Qt::black, 0), phaseArrow);
    add(QStringLiteral("verification/verification-arrow-negative-red.png"), arrow(RED, 0), phaseArrow);

    // Message boxes, screenshots, the main window and the power-factor charts.
    add(QStringLiteral("info-icons/info-icon-caution.png"), caution(), QSize(48, 48));
    add(QStringLiteral("cameraICON.png"), camera(), QSize(96, 96));
    add(QStringLiteral("loading.png"), splash(), QSize(480, 272));
    // keyMaskPanel() works with fixed coordinates that reach to x = 630 and y = 376, so this size
    // belongs to it and cannot be changed alone.
    add(QStringLiteral("keymask-panel.png"), keyMaskPanel(), QSize(640, 400));
    // The three watermarks have the same proportions, 9 to 5, so the symbols keep their shape and
    // place when a chart grows.
    add(QStringLiteral("power-factor-watermark.png"), watermark(), QSize(72, 40));
    add(QStringLiteral("power-factor-watermark-middle.png"), watermark(), QSize(144, 80));
    add(QStringLiteral("power-factor-watermark-large.png"), watermark(), QSize(216, 120));

    // Wiring pictures of the topology pages and their voltage leads.
    for (const TopologyWiring& topology : TOPOLOGY_WIRINGS) {
        for (const RegionWiring& region : REGIONS) {
            // Gives names such as topology/4719-Wye_EU.png, with "-V" before the ending for the
            // overlay. Eleven wirings in five regions make 110 pictures, so a new row in either
            // table adds a whole set.
            const QString name =
                QStringLiteral("topology/%1_%2").arg(QLatin1String(topology.namePart), QLatin1String(region.code));
            add(name + QStringLiteral(".png"), wiring(topology, region), TOPOLOGY_PICTURE);
            add(name + QStringLiteral("-V.png"), voltageLeads(topology, region), TOPOLOGY_PICTURE);
        }
    }

    // Phase colours page: each region's decal, and the settings page's
    // scheme icons with the focused ones the light schemes need.
    // The regions that number their phases band the earth green and yellow.
    for (const RegionWiring& region : REGIONS)
        add(QStringLiteral("phase-colors/EndcapDecal_%1.png").arg(QLatin1String(region.code)),
            endcapDecal(region, region.numberedPhases), ENDCAP_DECAL);
    // Each way of naming the phases gets five plain icons and two inverted ones, 14 in all.
    for (const bool numbered : {false, true}) {
        const QString prefix = QLatin1String(numbered ? "L1L2L3" : "ABC");
        for (const char* colours :
             {"black-red-blue", "red-black-blue", "brown-black-grey", "red-yellow-blue", "yellow-green-red"}) {
            // The same text names the file and tells phaseColorsIcon() which colours to use, so
            // the two cannot drift apart.
            const QString name = QStringLiteral("phase-colors/%1-%2").arg(prefix, QLatin1String(colours));
            add(name + QStringLiteral(".png"), phaseColorsIcon(numbered, QLatin1String(colours), false),
                PHASE_COLORS_ICON);
        }
        for (const char* colours : {"red-yellow-blue", "yellow-green-red"}) {
            const QString name = QStringLiteral("phase-colors/%1-%2-inv").arg(prefix, QLatin1String(colours));
            add(name + QStringLiteral(".png"), phaseColorsIcon(numbered, QLatin1String(colours), true),
                PHASE_COLORS_ICON);
        }
    }
    return table;
}

// "..._12px_x_30px..." or "...-36x10-...".
QSize sizeFromName(const QString& name)
{
    // The patterns are compiled once and tried in this order. The first takes 12 and 30 from
    // "inductive_load_12px_x_30px.png". The second takes 36 and 10 from
    // "inductive-capacitive-36x10-white.png" and wants a separator on both sides of the numbers.
    static const QRegularExpression pixels(QStringLiteral("(\\d+)px_x_(\\d+)px"));
    static const QRegularExpression plain(QStringLiteral("[-_](\\d+)x(\\d+)[-_.]"));
    QRegularExpressionMatch match = pixels.match(name);
    if (!match.hasMatch())
        match = plain.match(name);
    // A default QSize counts as empty, which main() reports together with the picture's name.
    if (!match.hasMatch())
        return QSize();
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

} // namespace

// Returns 2 for a wrong call, 1 when a size is missing or a file cannot be written, and 0
// otherwise. The resource list is collected in memory and written last, so a run that stops at a
// picture writes no list that names files it did not make.
int main(int argc, char** argv)
{
    // Fonts need the application object, so it has to exist before the first text is drawn. It
    // also takes Qt's own options, such as -platform, out of argc, which is why the arguments are
    // counted after it.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantelpictures <output directory>\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    QString resources;
    QTextStream list(&resources);
    list << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n";
    for (const Picture& picture : pictures()) {
        // The row's own size wins over one in the name.
        const QSize size = picture.size.isEmpty() ? sizeFromName(picture.name) : picture.size;
        if (size.isEmpty()) {
            std::fprintf(stderr, "vantelpictures: no size for %s\n", qPrintable(picture.name));
            return 1;
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and many pictures leave parts of their area
        // unpainted, so it is cleared first.
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is saved. Each picture also gets a fresh
            // painter, so moves, turns and opacity left by one drawing do not reach the next.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            picture.draw(painter, QSizeF(size));
        }
        const QString path = output + QLatin1Char('/') + picture.name;
        // The names contain subdirectories, and save() does not create them. If this fails, the
        // save below fails too and reports the path.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "vantelpictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
        list << "    <file>" << picture.name << "</file>\n";
        for (const QString& alias : picture.aliases)
            list << "    <file alias=\"" << alias << "\">" << picture.name << "</file>\n";
    }
    list << "</qresource>\n</RCC>\n";
    // Makes sure that all the text has reached the string before it is read below.
    list.flush();

    // The list goes beside the pictures, because the file names in it are relative to its own
    // directory.
    QFile qrc(output + QStringLiteral("/vantelimages.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate) || qrc.write(resources.toUtf8()) < 0) {
        std::fprintf(stderr, "vantelpictures: cannot write the resource list\n");
        return 1;
    }
    return 0;
}
