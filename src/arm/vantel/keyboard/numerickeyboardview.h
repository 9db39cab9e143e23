#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"

class QEvent;
class QShowEvent;

namespace nivra_ui {

class NumericKeyboard;
class NumericKeyboardView;
using NumericKeyboardViewSingleton = shared::InitSingletonT<NumericKeyboardView>;

} // namespace nivra_ui

// Lets qobject_cast and qt_metacast reach the singleton base by name.
Q_DECLARE_INTERFACE(nivra_ui::NumericKeyboardViewSingleton, "BASE_InitSingletonT_OF_NumericKeyboardView")

namespace nivra_ui {

// The full-screen view in which the user enters one number: a title, a
// caption beside the keypad and F1 "Cancel". It closes accepted only while
// the keypad's value is acceptable for the limits it was set up with; the
// caller reads the value back and does any further checking itself.
class NumericKeyboardView : public BaseView, public shared::InitSingletonT<NumericKeyboardView>
{
    Q_OBJECT
    Q_INTERFACES(nivra_ui::NumericKeyboardViewSingleton)

public:
    explicit NumericKeyboardView(ViewHost& host);
    ~NumericKeyboardView() override;

    void setUpInt(const QString& title, const QString& caption, int value, int min, int max);
    void setUpFloat(const QString& title, const QString& caption, float value, float min, float max);
    int getIntValue() const;
    float getFloatValue() const;
    QString getText() const;
    void resetEntry();

    void activateView() override;

    NumericKeyboard* keyboard() const;
    QString title() const;
    QString caption() const;

public slots:
    void showEvent(QShowEvent* event) override;
    void accept() override;
    void updateSoftKeys();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;
    Form* ui;
};

} // namespace nivra_ui
