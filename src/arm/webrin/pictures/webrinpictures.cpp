// Draws the web page's pictures (the logo, a picture of the instrument and
// the page icon) and writes them as inline data into the page templates:
//   webrinpictures <page template> <output directory>
#include "webrin/pictures/gifencoder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

const QColor BRAND_BLUE(0x1d, 0x4f, 0x91);
const QColor BRAND_YELLOW(0xf2, 0xb7, 0x05);
const QColor PHASE_COLOURS[] = {QColor(0xc0, 0x39, 0x2b), QColor(0x27, 0xae, 0x60), QColor(0x29, 0x80, 0xb9)};

// The height of the box is the wave's peak-to-peak height. The sine is subtracted because y grows
// downwards: with one period and phase 0 the curve touches the top of the box at a quarter of its
// width and the bottom at three quarters.
QPainterPath sineWave(const QRectF& box, double periods, double phase)
{
    QPainterPath path;
    // 80 straight pieces, so 81 points with both ends included; two periods still get 40 pieces
    // each.
    const int steps = 80;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double x = box.left() + t * box.width();
        const double y = box.center().y() - 0.5 * box.height() * std::sin(2 * M_PI * periods * t + phase);
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    return path;
}

QImage drawLogo()
{
    QImage image(166, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BRAND_BLUE);
    painter.drawRoundedRect(QRectF(3, 5, 40, 40), 8, 8);
    painter.setPen(QPen(BRAND_YELLOW, 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(sineWave(QRectF(8, 14, 30, 22), 1.0, 0.0));
    // Sized in pixels, so the lettering fits the picture whatever resolution the screen reports.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(BRAND_BLUE);
    // The text box starts 5 pixels right of the blue square, which ends at x = 43, and reaches the
    // right edge at 48 + 118 = 166.
    painter.drawText(QRectF(48, 0, 118, 50), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("TARVO"));
    return image;
}

QImage drawInstrument()
{
    QImage image(360, 260, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Housing with its protective rim.
    painter.setPen(Qt::NoPen);
    // The rim is what remains visible of this rectangle once the body, 12 pixels smaller on each
    // side, is painted over it. The painting order therefore matters throughout this picture.
    painter.setBrush(BRAND_YELLOW);
    painter.drawRoundedRect(QRectF(20, 10, 320, 240), 28, 28);
    // The gradient uses picture coordinates, not those of the shape, so its range of 20 to 240 has
    // to enclose the body, which spans 22 to 238.
    QLinearGradient body(0, 20, 0, 240);
    body.setColorAt(0, QColor(0x55, 0x5b, 0x63));
    body.setColorAt(1, QColor(0x2b, 0x2f, 0x34));
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(32, 22, 296, 216), 20, 20);

    // Display with three phase waveforms.
    const QRectF screen(56, 40, 248, 120);
    painter.setBrush(QColor(0x10, 0x14, 0x18));
    // Painted before the screen and 6 pixels larger on each side, so that a dark frame is left
    // around it.
    painter.drawRoundedRect(screen.adjusted(-6, -6, 6, 6), 6, 6);
    painter.setBrush(QColor(0xf4, 0xf7, 0xfa));
    painter.drawRect(screen);
    painter.setPen(QPen(QColor(0xd0, 0xd6, 0xdd), 1));
    // The inner quarter lines only, at y = 70, 100 and 130; the screen's own edges get none.
    for (int i = 1; i < 4; ++i)
        painter.drawLine(QPointF(screen.left(), screen.top() + i * screen.height() / 4),
                         QPointF(screen.right(), screen.top() + i * screen.height() / 4));
    // The phases are 0, 120 and 240 degrees. The inset of 18 pixels leaves a box 84 high, so the
    // curves swing 42 pixels around the middle line at y = 100.
    for (int k = 0; k < 3; ++k) {
        painter.setPen(QPen(PHASE_COLOURS[k], 2.5));
        painter.drawPath(sineWave(screen.adjusted(8, 18, -8, -18), 2.0, k * 2 * M_PI / 3));
    }

    // Keys below the display.
    painter.setPen(Qt::NoPen);
    // The keys are 36 wide with gaps of 12: the first starts at x = 62 and the last ends at 290,
    // within the width of the screen.
    for (int i = 0; i < 5; ++i) {
        painter.setBrush(QColor(0x8a, 0x93, 0x9d));
        painter.drawRoundedRect(QRectF(62 + i * 48, 176, 36, 14), 4, 4);
    }
    painter.setBrush(QColor(0x3c, 0xb0, 0x4a));
    painter.drawEllipse(QPointF(180, 214), 12, 12);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(180, 206), QPointF(180, 214));
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
    // from 120 degrees through 300 degrees to 60, which leaves a gap of 60 degrees at the top for
    // the upright stroke.
    painter.drawArc(QRectF(173, 207, 14, 14), 120 * 16, 300 * 16);
    return image;
}

QImage drawIcon()
{
    // Unlike the other two pictures this one needs an alpha channel, since the corners outside the
    // rounded square stay transparent.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BRAND_BLUE);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    painter.setPen(QPen(BRAND_YELLOW, 3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(sineWave(QRectF(5, 8, 22, 16), 1.0, 0.0));
    return image;
}

// Returns an empty array when Qt cannot write the format; main() tests for that before it writes a
// file.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, 85))
        return QByteArray();
    return bytes;
}

// The multi-argument arg() replaces all places in one pass, so a percent sign in an inserted text
// is not taken for a place. The texts go in unescaped, so they must not contain quotes.
QString imageElement(const char* mime, const QByteArray& data, const char* style, const char* alt)
{
    return QStringLiteral("<img src=\"data:%1;base64,%2\" style=\"%3\" alt=\"%4\">\n")
        .arg(QLatin1String(mime), QString::fromLatin1(data.toBase64()), QLatin1String(style), QLatin1String(alt));
}

// Replaces an existing file. It reports a failure on stderr itself, so the caller needs only the
// result for its exit code.
bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "webrinpictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before drawLogo() uses a font. It also removes the options that Qt handles itself
    // from argc and argv, which is why the arguments are counted only afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: webrinpictures <page template> <output directory>\n");
        return 2;
    }
    QFile pageTemplate(QString::fromLocal8Bit(argv[1]));
    if (!pageTemplate.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "webrinpictures: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));

    const QByteArray logo = webrin::GifEncoder::encode(drawLogo());
    const QByteArray picture = encode(drawInstrument(), "JPG");
    const QByteArray icon = encode(drawIcon(), "PNG");
    if (picture.isEmpty() || icon.isEmpty()) {
        std::fprintf(stderr, "webrinpictures: an image could not be encoded\n");
        return 1;
    }

    QString page = QString::fromUtf8(pageTemplate.readAll());
    // A plain replacement of the marker, not arg(), so that numbered places in the page remain for
    // StatusPage to fill.
    page.replace(QStringLiteral("@PAGE_ICON_BASE64@"), QString::fromLatin1(icon.toBase64()));
    // The first failed write stops the chain: later files are not written, while earlier ones
    // stay.
    const bool ok =
        writeText(out.filePath(QStringLiteral("tarvo-logo.html")),
                  imageElement("image/gif", logo, "width: 38%;", "tarvo_logo_166px_x_50px.gif")) &&
        writeText(out.filePath(QStringLiteral("t4719-picture.html")),
                  imageElement("image/jpeg", picture, "width: 51%;", "instrument.jpg")) &&
        writeText(out.filePath(QStringLiteral("page.html")), page);
    return ok ? 0 : 1;
}
