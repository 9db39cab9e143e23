#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include <memory>

namespace nivra_ui {

// One column of the date and time editor: a large plus button, the value
// and a large minus button. At a limit the value wraps to the other limit
// and tells the neighbouring column (crossedUpperLimit/crossedLowerLimit),
// or, without wrap, stays where it is.
class LargeVerticalSpinBox : public QWidget
{
    Q_OBJECT

public:
    explicit LargeVerticalSpinBox(QWidget* parent = nullptr);
    ~LargeVerticalSpinBox() override;

    // Held buttons repeat their step after this first delay, then at this
    // interval.
    static constexpr int AUTO_REPEAT_DELAY_MS = 1000;
    static constexpr int AUTO_REPEAT_INTERVAL_MS = 200;

    void setUp(bool dateStyle, int minimum, int maximum, int value, bool wrap);
    void setValueTexts(const QMap<int, QString>& texts);
    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    // The text the column shows.
    QString text() const;

signals:
    void changed();
    void crossedLowerLimit();
    void crossedUpperLimit();

public slots:
    void incrementValue();
    void decrementValue();

private:
    void showValue();

    struct Form;
    std::unique_ptr<Form> m_form;
    int m_value = 1;
    int m_minimum = 1;
    int m_maximum = 10;
    bool m_wrap = true;
    QMap<int, QString> m_valueTexts;
};

} // namespace nivra_ui
