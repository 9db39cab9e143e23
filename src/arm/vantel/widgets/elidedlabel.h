#pragma once

#include <QLabel>

class QPaintEvent;

namespace nivra_ui {

// A one-line label whose text ends in "…" where it does not fit, as a list
// row does, instead of widening its layout over its neighbours. text()
// stays the whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as the label's present width shows it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace nivra_ui
