#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"

#include <QList>

class QEvent;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTimer;

namespace nivra_ui {

class KeyboardLayoutManager;
class KeyboardView;
using KeyboardViewSingleton = shared::InitSingletonT<KeyboardView>;

} // namespace nivra_ui

// Lets qobject_cast and qt_metacast reach the singleton base by name.
Q_DECLARE_INTERFACE(nivra_ui::KeyboardViewSingleton, "BASE_InitSingletonT_OF_KeyboardView")

namespace nivra_ui {

// The full-screen text keyboard: a caption and a line edit over four rows
// of keys whose characters come from the layout manager's current layout.
// Keys of layouts without key codes write straight into the line edit;
// keys of input-method layouts and the command keys are posted to the line
// edit as key events, where the input method composes the text. A long
// press opens the key's alternative characters. Enter accepts (while no
// composition is pending), F1 cancels.
class KeyboardView : public BaseView, public shared::InitSingletonT<KeyboardView>
{
    Q_OBJECT
    Q_INTERFACES(nivra_ui::KeyboardViewSingleton)

public:
    enum SoftKeyState {
        SOFT_KEYS_NONE = 0,
        SOFT_KEYS_CARET = 1,
        SOFT_KEYS_SHOW_OPTIONS = 2,
        SOFT_KEYS_HIDE_OPTIONS = 3,
        SOFT_KEYS_START_KANJI = 4,
        SOFT_KEYS_TRANSLATE_KANJI = 5,
        SOFT_KEYS_ACCEPT_KANJI = 6,
    };

    static constexpr int LONG_PRESS_MS = 500;
    // How long the view lets the input method react before it reads its
    // state again, and before it relabels after a kana-mode toggle.
    static constexpr int SOFT_KEY_DELAY_MS = 300;
    static constexpr int RELABEL_DELAY_MS = 200;
    static constexpr int WIDE_KEY_COUNT = 32;

    explicit KeyboardView(ViewHost& host);
    ~KeyboardView() override;

    void setUp(const QString& title, const QString& caption, const QString& text, int maxLength);
    QString getText() const;

    void activateView() override;

    // For tests and the picture tour.
    QLineEdit* lineEdit() const;
    const QList<QPushButton*>& letterKeys() const { return keys; }
    QPushButton* button(const char* name) const;
    KeyboardLayoutManager* layouts() const { return layoutManager; }
    int currentSoftKeyState() const { return softKeyState; }

public slots:
    void showEvent(QShowEvent* event) override;
    void toggleShiftKey();
    void toggleNumeric();
    void pressKey();
    void releaseKey();
    void pressSpace();
    void pressBackspace();
    void moveTextCaretLeft();
    void moveTextCaretRight();
    void alternativeKeysPopUp();
    void previousSelectorPage();
    void nextSelectorPage();
    void toggleOptionsSoftkey();
    void startKanjiMode();
    void finishKanjiMode();
    void acceptCandidateString();
    void updateSoftKeys(bool force);
    void updateSoftKeys();
    void updateSoftKeysWithADelay();
    void updateShiftKey();
    void updateSpaceKey();
    void updateHiraganaKatakanaMode();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void connectKeys();
    void updateKeyLabels();
    void updateKeySizes();
    void evaluateSoftKeyState();
    void setCaretSoftKeys(QString texts[4], const char* methods[4]);
    void setPageSoftKeys(QString texts[4], const char* methods[4]);
    bool isExtendedKey(const QPushButton* key) const;
    bool isWideLayout() const;
    bool isInputMethodIdle() const;
    bool isSkkReadingPending() const;
    bool isSkkConversionPending() const;
    void postKeyPress(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    void postKeyRelease(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    void postKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString());

    struct Form;
    Form* ui;
    QList<QPushButton*> keys;
    KeyboardLayoutManager* layoutManager;
    QTimer* longPressTimer;
    QPushButton* heldKey;
    int softKeyState;
};

} // namespace nivra_ui
