#include "images/imageresources.h"

#include "support/guiapplication.h"
#include "support/widgetgrab.h"

#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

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
        // Something is drawn on every picture.
        EXPECT_FALSE(nivra_test::WidgetGrab(image).isBlank()) << path.toStdString();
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(QImage(QString::fromLatin1(c.path)).size(), c.size) << c.path;
}

} // namespace
