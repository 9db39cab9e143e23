#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>
#include <QVector>

class QTextLayout;

namespace nivra_ui {

// A read-only view of a long plain text that lays out only the lines it
// shows. A QPlainTextEdit holds a text block for every line beside a copy
// of the text, and keeps the layout of each line it once drew: for the
// seventeen thousand lines of the licence texts that cost the GUI several
// MiB of its budget. Here the text is kept as UTF-8 (half the size of
// UTF-16 for these texts) and shared with its owner, and the view keeps
// where each line starts and how many rows it wraps into.
//
// Lines wrap at word boundaries (anywhere in a word longer than a row) to
// the view's width. The vertical scroll bar counts rows, and a page step is
// the rows the view shows, so its Page Up and Page Down move by a page.
class PagedTextView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit PagedTextView(QWidget* parent = nullptr);

    void setPlainText(const QString& text);
    void setPlainText(const QByteArray& utf8);
    QString toPlainText() const { return QString::fromUtf8(m_text); }
    // All rows of the text wrapped to the current width (while shown).
    int rowCount() const { return m_firstRows.isEmpty() ? 0 : m_firstRows.last(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int lineCount() const { return m_lineStarts.size() - 1; }
    QString line(int index) const;
    int textWidth() const;
    int rowHeight() const;
    bool fits(int index) const;
    // Wraps `layout`, the text of line `index`, to the width, one row after
    // the other from 0.
    int wrap(QTextLayout& layout, int index) const;
    void rewrap();
    void updateScrollBar();

    QByteArray m_text;
    // Where each line starts in the text, and one past the end.
    QVector<int> m_lineStarts;
    // Each line's width, measured once for the font.
    QVector<int> m_lineWidths;
    // The first row of each line, and the number of all rows last.
    QVector<int> m_firstRows;
    int m_wrappedWidth = -1;
};

} // namespace nivra_ui
