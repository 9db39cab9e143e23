#include "widgets/pagedtextview.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace nivra_ui {

namespace {

// The space around the text, as a text document leaves it.
constexpr int MARGIN = 4;

} // namespace

PagedTextView::PagedTextView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    setPlainText(QByteArray());
}

void PagedTextView::setPlainText(const QString& text)
{
    setPlainText(text.toUtf8());
}

void PagedTextView::setPlainText(const QByteArray& utf8)
{
    // The same text again (the licence page sets it at each showing) keeps
    // its lines and rows.
    if (!m_lineStarts.isEmpty() && utf8 == m_text)
        return;
    m_text = utf8;
    m_lineStarts.clear();
    m_lineStarts.append(0);
    for (int at = m_text.indexOf('\n'); at >= 0; at = m_text.indexOf('\n', at + 1))
        m_lineStarts.append(at + 1);
    m_lineStarts.append(m_text.size() + 1);
    m_lineStarts.squeeze();
    m_lineWidths.clear();
    m_wrappedWidth = -1;
    rewrap();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

QString PagedTextView::line(int index) const
{
    return QString::fromUtf8(m_text.constData() + m_lineStarts.at(index),
                             m_lineStarts.at(index + 1) - 1 - m_lineStarts.at(index));
}

int PagedTextView::textWidth() const
{
    return std::max(1, viewport()->width() - 2 * MARGIN);
}

int PagedTextView::rowHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

bool PagedTextView::fits(int index) const
{
    return m_lineWidths.at(index) <= textWidth();
}

int PagedTextView::wrap(QTextLayout& layout, int index) const
{
    QTextOption option;
    // A line that fits stays one row, as the count of rows took it.
    option.setWrapMode(fits(index) ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.setCacheEnabled(false);
    int rows = 0;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(textWidth());
        row.setPosition(QPointF(0, rows * rowHeight()));
        ++rows;
    }
    layout.endLayout();
    return std::max(1, rows);
}

void PagedTextView::rewrap()
{
    // Hidden, the view has no width of its own yet (a page is laid out
    // when shown): wrapping every line to a stand-in width took seconds.
    const int width = textWidth();
    if (!isVisible() || width == m_wrappedWidth)
        return;
    m_wrappedWidth = width;
    // Each line's width is measured once; a new width lays out only the
    // lines that do not fit it, to count their rows.
    if (m_lineWidths.size() != lineCount()) {
        const QFontMetrics metrics = fontMetrics();
        m_lineWidths.resize(lineCount());
        for (int index = 0; index < lineCount(); ++index)
            m_lineWidths[index] = metrics.horizontalAdvance(line(index));
        m_lineWidths.squeeze();
    }
    m_firstRows.resize(m_lineStarts.size());
    int rows = 0;
    for (int index = 0; index < lineCount(); ++index) {
        m_firstRows[index] = rows;
        if (fits(index)) {
            ++rows;
        } else {
            QTextLayout layout(line(index));
            rows += wrap(layout, index);
        }
    }
    m_firstRows[lineCount()] = rows;
    m_firstRows.squeeze();
    updateScrollBar();
}

void PagedTextView::updateScrollBar()
{
    const int shownRows = std::max(1, (viewport()->height() - 2 * MARGIN) / rowHeight());
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(shownRows);
    bar->setRange(0, std::max(0, rowCount() - shownRows));
}

void PagedTextView::paintEvent(QPaintEvent*)
{
    rewrap();
    if (m_firstRows.size() != m_lineStarts.size())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int top = verticalScrollBar()->value();
    const int bottom = top + (viewport()->height() - MARGIN) / rowHeight() + 1;
    // The line that holds the top row, then the lines below it on screen.
    int index =
        int(std::upper_bound(m_firstRows.cbegin(), m_firstRows.cbegin() + lineCount(), top) - m_firstRows.cbegin()) - 1;
    for (index = std::max(0, index); index < lineCount() && m_firstRows.at(index) < bottom; ++index) {
        QTextLayout layout(line(index));
        wrap(layout, index);
        layout.draw(&painter, QPointF(MARGIN, MARGIN + (m_firstRows.at(index) - top) * rowHeight()));
    }
}

void PagedTextView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    rewrap();
}

void PagedTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    rewrap();
    updateScrollBar();
}

void PagedTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_lineWidths.clear();
        m_wrappedWidth = -1;
        rewrap();
        viewport()->update();
    }
}

} // namespace nivra_ui
