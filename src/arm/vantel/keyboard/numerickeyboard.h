#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QValidator;

namespace nivra_ui {

// The keypad for one number: a read-only line edit, the digits, a point, a
// sign key and backspace. The validator installed by the last value setter
// is the mode (integer or decimal): it decides which keys are taken and
// whether Enter accepts the value. The owner reacts to acceptedByEnterKey().
class NumericKeyboard : public QWidget
{
    Q_OBJECT

public:
    explicit NumericKeyboard(QWidget* parent = nullptr);
    ~NumericKeyboard() override;

    void setIntValue(int value, int min, int max);
    void setFloatValue(float value, float min, float max);
    int getIntValue() const;
    float getFloatValue() const;
    QString getText() const;
    bool hasAcceptableInput() const;
    // The next digit, point or sign key first empties the entry.
    void setClearOnNextKey(bool clear) { m_clearOnNextKey = clear; }
    bool isClearOnNextKey() const { return m_clearOnNextKey; }

    QLineEdit* lineEdit() const;
    // The key of a form name ("key7", "keyDecimalPoint", ...).
    QPushButton* key(const char* name) const;

signals:
    void modified();
    void acceptedByEnterKey();

public slots:
    void pressKey();
    void pressPlusMinus();
    void pressBackspace();
    void verifyAndAccept();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void replaceValidator(QValidator* validator);

    struct Form;
    Form* m_form;
    bool m_clearOnNextKey = false;
    QLocale m_locale;
};

} // namespace nivra_ui
