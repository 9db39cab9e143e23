// The GIF writer against Qt's own GIF reader, and the pictures that the
// page templates carry.
#include "webrin/pictures/gifencoder.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(GifEncoder, QtReadsBackEveryPixel)
{
    // Several restarts of the code table, 200 colours, an odd size.
    QImage image(171, 53, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The value runs from 0 to 199 and is used as red, so each value is a colour of its
            // own and all of them fit a GIF palette of 256. Blue wraps: 100 gives 300 % 256 = 44.
            const int c = (x * 7 + y * 13) % 200;
            image.setPixel(x, y, qRgb(c, 255 - c, (c * 3) % 256));
        }
    const QImage decoded = QImage::fromData(webrin::GifEncoder::encode(image), "GIF");
    // A missing or differently sized image must end the test here, because the pixel loop below
    // uses the source's dimensions for both images.
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.size(), image.size());
    // Bringing the result to the source's format gives both sides the same opaque alpha, so whole
    // pixel values can be compared.
    const QImage rgb = decoded.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(rgb.pixel(x, y), image.pixel(x, y)) << x << "," << y;
}

// Finds the first data URI of the given type in a page template and decodes its base64 part. An
// unreadable resource or a missing URI gives a null image, whose size of 0 x 0 fails the callers'
// checks.
QImage embeddedImage(const QString& resource, const char* mime)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("data:%1;base64,([A-Za-z0-9+/=]+)").arg(QLatin1String(mime))).match(text);
    if (!match.hasMatch())
        return QImage();
    return QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()));
}

} // namespace

// Outside the anonymous namespace: Q_INIT_RESOURCE needs the global one.
TEST(PagePictures, TemplatesCarryDecodablePicturesOfTheirKindAndSize)
{
    Q_INIT_RESOURCE(webrin);
    const QImage logo = embeddedImage(QStringLiteral(":/html/tarvo-logo.html"), "image/gif");
    EXPECT_EQ(logo.size(), QSize(166, 50));
    EXPECT_FALSE(embeddedImage(QStringLiteral(":/html/t4719-picture.html"), "image/jpeg").isNull());
    EXPECT_EQ(embeddedImage(QStringLiteral(":/html/page.html"), "image/png").size(), QSize(32, 32));
}
