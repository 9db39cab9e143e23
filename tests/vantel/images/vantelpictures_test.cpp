#include "images/imageresources.h"

#include "support/guiapplication.h"
#include "support/widgetgrab.h"

#include <QDirIterator>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The size a picture's name promises ("..._12px_x_30px...", "...-36x10-...").
QSize sizeInName(const QString& path)
{
    static const QRegularExpression pixels(QStringLiteral("(\\d+)px_x_(\\d+)px"));
    static const QRegularExpression plain(QStringLiteral("[-_](\\d+)x(\\d+)[-_.]"));
    QRegularExpressionMatch match = pixels.match(path);
    if (!match.hasMatch())
        match = plain.match(path);
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

TEST(VantelPictures, EveryPictureLoadsAtTheSizeItsNameSays)
{
    nivra_test::ensureGuiApplication();
    nivra_ui::ensureImageResources();
    int pictures = 0;
    QDirIterator it(QStringLiteral(":/images"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        const QSize named = sizeInName(path);
        if (named.isValid()) {
            EXPECT_EQ(image.size(), named) << path.toStdString();
        }
        // Something is drawn on every picture but the hidden button, which
        // only keeps its place.
        if (!path.contains(QStringLiteral("/hidden_btn_"))) {
            EXPECT_FALSE(nivra_test::WidgetGrab(image).isBlank()) << path.toStdString();
        }
        ++pictures;
    }
    EXPECT_GT(pictures, 0);
}

TEST(VantelPictures, FormsFindThePicturesUnderEverySpellingTheyUse)
{
    nivra_test::ensureGuiApplication();
    nivra_ui::ensureImageResources();
    const struct
    {
        const char* path;
        QSize size;
    } cases[] = {
        {":/images/large-buttons/verify_push_btn_97px_x_97px", QSize(97, 97)},
        {":/images/large-buttons/change_config_static_btn_97px_x_97px.png", QSize(97, 97)},
        {":/images/large-buttons/start_logging_static_btn_97px_x_97px", QSize(97, 97)},
        {":/images/large-buttons/edit_push_btn_97px_x_97px", QSize(97, 97)},
        {":/images/thd_yellow_12px_x_28px.png", QSize(12, 28)},
        {":/images/thd_red_12px_x_28px", QSize(12, 28)},
        {":/images/load-symbols/inductive_load_12px_x_30px.png", QSize(12, 30)},
        {":/images/side-menu/inductive-capacitive-36x10-black.png", QSize(36, 10)},
        {":/images/keyboard-buttons/static_keyboard_key_260px_x_36px.png", QSize(260, 36)},
        {":/images/date-time-editor/addition_date.png", QSize(69, 38)},
        {":/images/date-time-editor/background_time.png", QSize(44, 51)},
        {":/images/memory-gauge/tail2-red.png", QSize(1, 37)},
        {":/images/loading.png", QSize(480, 272)},
        {":/images/vertical-arrows-black-on-orange.png", QSize(10, 16)},
        {":/images/verification/exclamation-icon.png", QSize(32, 32)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QImage(QString::fromLatin1(c.path)).size(), c.size) << c.path;
}

// The box of the white pixels in `area`: a large button's symbol.
QRect whiteBounds(const QImage& image, const QRect& area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255 && qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

// A large button's words are the third and fourth of four centred lines,
// bold 12 px, in the font the screens use. Drawn here with the widest of the
// buttons' texts, they show where the words lie on the picture.
QRect wordsOnLargeButton(const QSize& size)
{
    QImage words(size, QImage::Format_ARGB32);
    words.fill(Qt::transparent);
    {
        QPainter painter(&words);
        QFont font(QStringLiteral("Tahoma"));
        font.setBold(true);
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(words.rect(), Qt::AlignCenter, QStringLiteral("\n\nConfiguration\nConfiguration"));
    }
    return whiteBounds(words, words.rect());
}

TEST(VantelPictures, LargeButtonsDrawTheirSymbolAboveTheirWords)
{
    nivra_test::ensureGuiApplication();
    nivra_ui::ensureImageResources();
    int buttons = 0;
    QDirIterator it(QStringLiteral(":/images/large-buttons"), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/hidden_btn_")))
            continue;
        SCOPED_TRACE(path.toStdString());
        const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        const QRect words = wordsOnLargeButton(image.size());
        ASSERT_FALSE(words.isNull());
        const QRect symbol = whiteBounds(image, image.rect());
        ASSERT_FALSE(symbol.isNull()) << "no symbol";
        // Clear of the words by a gap, and large enough to be seen.
        EXPECT_LT(symbol.bottom() + 3, words.top());
        EXPECT_GE(symbol.height(), image.height() / 4);
        EXPECT_NEAR(symbol.center().x(), image.width() / 2, 2);
        ++buttons;
    }
    EXPECT_GT(buttons, 0);
}

// The connection check's warning is an exclamation mark on a disc: down the
// middle, a long white stroke above a short one; not the red cross of a
// failed result.
TEST(VantelPictures, TheWarningPictureIsAnExclamationMark)
{
    nivra_test::ensureGuiApplication();
    nivra_ui::ensureImageResources();
    const QImage warning =
        QImage(QStringLiteral(":/images/verification/exclamation-icon.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(warning.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(warning.pixel(0, 0)), 0);
    const int middle = warning.width() / 2;
    const QRgb disc = warning.pixel(middle / 2, middle);
    EXPECT_EQ(qAlpha(disc), 255);
    EXPECT_LT(qRed(disc) - qGreen(disc), 120) << "amber, not red";
    std::vector<int> whiteRuns;
    bool inWhite = false;
    for (int y = 0; y < warning.height(); ++y) {
        const bool white = whiteBounds(warning, QRect(middle, y, 1, 1)).isValid();
        if (white && !inWhite)
            whiteRuns.push_back(0);
        if (white)
            ++whiteRuns.back();
        inWhite = white;
    }
    ASSERT_EQ(whiteRuns.size(), 2u);
    EXPECT_GT(whiteRuns[0], 2 * whiteRuns[1]);
}

} // namespace
