// The numeric keypad: its key rules in decimal and integer mode, the
// clear-on-next-key after showing, and acceptance by Enter.
#include "keyboard/numerickeyboard.h"

#include "support/guiapplication.h"

#include <QIntValidator>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using nivra_ui::NumericKeyboard;

class NumericKeyboardTest : public ::testing::Test
{
protected:
    const bool guiReady = (nivra_test::ensureGuiApplication(), true);
    NumericKeyboard keypad;

    // Presses keys by their form names' suffix: "1", "5", ".", "±", "<".
    void type(const QString& keys)
    {
        for (const QChar key : keys) {
            const char* name = key == '.'         ? "keyDecimalPoint"
                               : key == u'\u00b1' ? "keyPlusMinus"
                               : key == '<'       ? "keyBackspace"
                                                  : nullptr;
            const QByteArray digit = QByteArray("key") + char(key.toLatin1());
            QPushButton* button = keypad.key(name ? name : digit.constData());
            ASSERT_NE(button, nullptr) << key.toLatin1();
            // Keys act on release, as a finger leaves them.
            button->click();
        }
    }
    // Sets a decimal entry without the clear-on-next-key of showing.
    void decimal(const QString& text, float min = -10.0f, float max = 10.0f)
    {
        keypad.setFloatValue(0.0f, min, max);
        keypad.setClearOnNextKey(false);
        keypad.lineEdit()->setText(text);
    }
    bool enterAccepts()
    {
        QSignalSpy accepted(&keypad, &NumericKeyboard::acceptedByEnterKey);
        QTest::keyClick(&keypad, Qt::Key_Enter);
        return accepted.count() == 1;
    }
};

TEST_F(NumericKeyboardTest, DecimalKeyRules)
{
    const struct
    {
        const char* start;
        QString keys;
        const char* want;
    } cases[] = {
        {"", "15", "15"},
        {"", ".", "0."},
        {"0", "7", "7"},
        {"0", ".", "0."},
        {"-0", "3", "-3"},
        {"1.5", ".", "1.5"}, // a second point
        {"1234567", "8", "1234567"}, // an eighth character
        {"1234.567", "8", "1234.567"}, // seven digits and a point
        {"-123456", "7", "-123456"}, // the minus sign counts
        {"5", "\u00b1", "-5"},
        {"-5", "\u00b1", "5"},
        {"1234567", "\u00b1", "-1234567"}, // the sign key is not validated
        {"15", "<", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.keys.toStdString());
        decimal(QString::fromUtf8(c.start));
        type(c.keys);
        EXPECT_EQ(keypad.getText(), QString::fromUtf8(c.want));
    }
}

TEST_F(NumericKeyboardTest, EnterAcceptsOnlyAValueInRange)
{
    QSignalSpy modified(&keypad, &NumericKeyboard::modified);
    decimal("");
    EXPECT_FALSE(keypad.hasAcceptableInput());
    type("15");
    EXPECT_EQ(keypad.getText(), "15");
    EXPECT_FALSE(enterAccepts());
    type("<");
    EXPECT_EQ(keypad.getText(), "1");
    EXPECT_TRUE(enterAccepts());
    EXPECT_FLOAT_EQ(keypad.getFloatValue(), 1.0f);
    EXPECT_EQ(modified.count(), 4); // the setter and three keys

    decimal("-");
    EXPECT_FALSE(keypad.hasAcceptableInput());
    EXPECT_FALSE(enterAccepts());
    EXPECT_EQ(keypad.getFloatValue(), 0.0f);

    // The line edit's own Return goes the same way.
    decimal("2.5");
    QSignalSpy accepted(&keypad, &NumericKeyboard::acceptedByEnterKey);
    emit keypad.lineEdit()->returnPressed();
    EXPECT_EQ(accepted.count(), 1);
}

TEST_F(NumericKeyboardTest, TheSignKeyShowsOnlyForNegativeDecimalRanges)
{
    keypad.show();
    QPushButton* sign = keypad.key("keyPlusMinus");
    QPushButton* point = keypad.key("keyDecimalPoint");
    keypad.setFloatValue(1.0f, 0.0f, 10.0f);
    EXPECT_FALSE(sign->isVisible());
    EXPECT_TRUE(point->isVisible());
    keypad.setFloatValue(1.0f, -0.5f, 10.0f);
    EXPECT_TRUE(sign->isVisible());
    keypad.setIntValue(1, -100, 100);
    EXPECT_FALSE(sign->isVisible());
    EXPECT_FALSE(point->isVisible());
}

TEST_F(NumericKeyboardTest, IntegerModeAndNoValidatorBeforeTheFirstSetter)
{
    type("5");
    EXPECT_EQ(keypad.getText(), "");
    EXPECT_FALSE(enterAccepts());

    keypad.setIntValue(50, 0, 500);
    QPointer<const QValidator> first = keypad.lineEdit()->validator();
    EXPECT_NE(qobject_cast<const QIntValidator*>(first.data()), nullptr);
    EXPECT_EQ(keypad.getText(), "50");
    EXPECT_EQ(keypad.getIntValue(), 50);
    EXPECT_TRUE(enterAccepts());
    type("1");
    EXPECT_EQ(keypad.getText(), "501"); // out of range, still Intermediate
    EXPECT_FALSE(enterAccepts());
    type("1");
    EXPECT_EQ(keypad.getText(), "501"); // more digits than the limit has
    type("<<<<");
    EXPECT_EQ(keypad.getText(), "");
    EXPECT_EQ(keypad.getIntValue(), 0);

    // A replaced validator goes once the event loop runs.
    keypad.setFloatValue(2.5f, 0.0f, 10.0f);
    EXPECT_EQ(keypad.getText(), "2.5");
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
}

TEST_F(NumericKeyboardTest, TheFirstKeyAfterShowingReplacesTheValue)
{
    const struct
    {
        QString keys;
        const char* want;
    } cases[] = {{"5", "5"}, {"<", "23"}, {"\u00b1", "-"}, {".", "0."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        keypad.hide();
        keypad.setFloatValue(230.0f, -1000.0f, 1000.0f);
        keypad.show();
        type(c.keys);
        EXPECT_EQ(keypad.getText(), c.want);
    }
}

} // namespace
