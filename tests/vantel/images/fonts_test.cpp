#include "support/guiapplication.h"
#include "support/widgetgrab.h"

#include <QFont>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The fonts that draw `text` in `font`, or "missing glyph" when one
// character has none (glyph 0 is the empty box).
QStringList fontsDrawing(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return {QStringLiteral("missing glyph")};
        families << run.rawFont().familyName();
    }
    families.removeDuplicates();
    return families;
}

TEST(ProjectFonts, TahomaTextsOfEveryLanguageHaveRealGlyphs)
{
    nivra_test::ensureGuiApplication();
    const QFont tahoma(QStringLiteral("Tahoma"));
    // The project's fonts name the condensed DejaVu Sans "Tahoma".
    const QString dejaVu = QStringLiteral("Tahoma");
    const QString zenHei = QStringLiteral("WenQuanYi Zen Hei");
    const struct
    {
        const char* text;
        QString font;
    } cases[] = {
        {"230.1 V", dejaVu},
        {"\u0278", dejaVu},                 // the phase angle's letter
        {"\u2012\u2012.\u2012", dejaVu},    // figure dashes of an unknown value
        {"\u2013\u2002\u2007", dejaVu},     // en dash, en space, figure space
        {"\ucf54\ub9ac\uc548", zenHei},     // Korean
        {"\u65e5\u672c\u8a9e", zenHei},     // Japanese
        {"\u4e2d\u6587", zenHei},           // Chinese
    };
    for (const auto& c : cases)
        EXPECT_EQ(fontsDrawing(QString::fromUtf8(c.text), tahoma), QStringList({c.font})) << c.text;
}

TEST(ProjectFonts, LabelsShowTheTexts)
{
    nivra_test::ensureGuiApplication();
    QLabel label(QString::fromUtf8("\u0278 \u2012 \ucf54\ub9ac\uc548 \u65e5\u672c\u8a9e"));
    label.setFont(QFont(QStringLiteral("Tahoma")));
    label.setStyleSheet(QStringLiteral("background: white; color: black; font-size: 20px;"));
    const nivra_test::WidgetGrab grab(&label);
    grab.save(QStringLiteral("fonts"));
    const QRect ink = grab.inkBounds(grab.image().rect(), Qt::white);
    // Four words across most of the label, as tall as the font.
    EXPECT_GT(ink.width(), label.fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")));
    EXPECT_GE(ink.height(), 12);
}

} // namespace
