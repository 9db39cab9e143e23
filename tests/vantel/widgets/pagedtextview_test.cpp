// The light text view: which rows it shows at a scrolled position, with
// lines that wrap, and how far its scroll bar reaches.
#include "widgets/pagedtextview.h"

#include "support/guiapplication.h"

#include <QImage>
#include <QScrollBar>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using nivra_ui::PagedTextView;

// Short lines, each third one long enough to wrap into several rows.
QStringList sampleLines()
{
    QStringList lines;
    for (int line = 0; line < 60; ++line) {
        QString text = QStringLiteral("line %1").arg(line);
        if (line % 3 == 1)
            for (int word = 0; word < 30; ++word)
                text += QStringLiteral(" word%1").arg(word);
        lines << text;
    }
    return lines;
}

QImage shown(PagedTextView& view)
{
    return view.viewport()->grab().toImage();
}

TEST(PagedTextView, AScrolledViewShowsTheRowsBelowAsIfTheyWereTheTop)
{
    nivra_test::ensureGuiApplication();
    const QStringList lines = sampleLines();
    PagedTextView whole, rest;
    for (PagedTextView* view : {&whole, &rest}) {
        view->resize(300, 200);
        view->show();
    }
    whole.setPlainText(lines.join(QLatin1Char('\n')));
    QScrollBar* bar = whole.verticalScrollBar();
    ASSERT_GT(whole.rowCount(), lines.size()) << "the long lines wrap";
    EXPECT_EQ(whole.rowCount() - bar->pageStep(), bar->maximum());

    // Scrolled to the first row of a line, the view shows what a view of
    // the text from that line on shows at its top.
    QImage before = shown(whole);
    for (int first = 1; first <= 10; ++first) {
        rest.setPlainText(lines.mid(first).join(QLatin1Char('\n')));
        bar->setValue(whole.rowCount() - rest.rowCount());
        const QImage now = shown(whole);
        EXPECT_EQ(shown(rest), now) << "from line " << first;
        EXPECT_NE(before, now) << "the text moved up to line " << first;
        before = now;
    }
}

TEST(PagedTextView, EmptyTextAndResizingKeepTheRowsRight)
{
    nivra_test::ensureGuiApplication();
    PagedTextView view;
    view.resize(300, 200);
    view.show();
    view.setPlainText(QString());
    EXPECT_EQ(1, view.rowCount());
    EXPECT_EQ(0, view.verticalScrollBar()->maximum());

    view.setPlainText(sampleLines().join(QLatin1Char('\n')));
    const int narrowRows = view.rowCount();
    view.resize(600, 200);
    EXPECT_LT(view.rowCount(), narrowRows) << "a wider view wraps less";
    EXPECT_EQ(view.rowCount() - view.verticalScrollBar()->pageStep(), view.verticalScrollBar()->maximum());
}

} // namespace
