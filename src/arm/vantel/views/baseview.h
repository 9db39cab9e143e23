#pragma once

#include "views/baseuilayout.h"
#include "views/viewhost.h"

#include <QDateTime>
#include <QDialog>
#include <QVariant>

class QAbstractButton;
class QSignalMapper;

namespace nivra_ui {

// Every full-screen view and dialog of the GUI: the four soft keys under
// the screen, key filtering and forwarding to the main window, opening as a
// window-modal dialog with a short key-input delay, a result, and the status
// bar at the top. Everything beyond itself it asks of its host.
class BaseView : public QDialog, public BaseUiLayout
{
    Q_OBJECT

public:
    enum VIEW_RESULT { VIEW_REJECTED = 0, VIEW_ACCEPTED = 1, VIEW_OTHER = 2, VIEW_NO_RESULT = 3 };
    Q_ENUM(VIEW_RESULT)

    // How long key input stays off after opening or a soft-key release.
    static constexpr int KEY_INPUT_DELAY_MS = 200;
    // A soft-key press this soon after the last one, without a release in
    // between, is an auto-repeat.
    static constexpr int AUTO_REPEAT_MS = 99;

    explicit BaseView(ViewHost& host);
    ~BaseView() override;

    void setSoftKey(int key, QAbstractButton* button, const QString& text, const QObject* receiver, const char* slot);
    QAbstractButton* softKeyButton(int key) const;
    // For views whose soft keys stand for action numbers: shows `text` on
    // the key and makes a press of it emit softKeyActionChosen(action).
    // NO_SOFT_KEY_ACTION keeps the key's text but takes its action away.
    static constexpr int NO_SOFT_KEY_ACTION = -1;
    void mapSoftKey(int key, QAbstractButton* button, const QString& text, int action);

    // A page's four soft keys, filled key by key and shown at once: a key
    // left alone is blank and does nothing.
    class SoftKeyRow
    {
    public:
        // `index` 0 to 3 is F1 to F4.
        void set(int index, const QString& text, int action);
        const QString& text(int index) const { return m_texts[index]; }
        int action(int index) const { return m_actions[index]; }

    private:
        QString m_texts[4];
        int m_actions[4] = {NO_SOFT_KEY_ACTION, NO_SOFT_KEY_ACTION, NO_SOFT_KEY_ACTION, NO_SOFT_KEY_ACTION};
    };
    // Puts `row` on the buttons of F1 to F4.
    template <typename Button> void showSoftKeys(const SoftKeyRow& row, Button* const (&buttons)[4])
    {
        for (int index = 0; index < 4; ++index)
            mapSoftKey(Qt::Key_F1 + index, buttons[index], row.text(index), row.action(index));
    }

    virtual void activateView();
    virtual void deactivateView();
    virtual void showInitialPage();
    void updateStatusBar() override;
    void delayKeyInput();

    bool isKeyInputDisabled() const { return m_keyInputDisabled; }
    bool areModeKeysDisabled() const { return m_modeKeysDisabled; }
    VIEW_RESULT getViewResult() const { return m_viewResult; }
    ViewHost& host() const { return m_host; }
    QVariant getViewResultValue() const { return m_viewResultValue; }

signals:
    void viewResultIsReady(BaseView::VIEW_RESULT result, QVariant value);
    void enterKeyPressed();
    void softKeyActionChosen(int action);

public slots:
    virtual void openAsModal();
    void done(int r) override;
    void disableModeKeys();
    void accept() override;
    void reject() override;
    void updateStatusBarAsSlot();
    void enableKeyInput();
    // The host dropped the live charts' curves (a new wiring, study or
    // nominal voltage); a view that shows them builds them anew.
    virtual void onResetCharts();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void setViewResultValue(const QVariant& value) { m_viewResultValue = value; }

private:
    bool isAutoRepeat(int key);
    void resetAutoRepeat();
    static bool isModeKey(int key);
    void releaseWindowIfHidden();
    void holdFocusIfNoneHasIt();

    ViewHost& m_host;
    QAbstractButton* m_softKeys[4];
    VIEW_RESULT m_viewResult;
    QVariant m_viewResultValue;
    bool m_keyInputDisabled;
    int m_lastSoftKey;
    QDateTime m_lastSoftKeyTime;
    bool m_modeKeysDisabled;
    QSignalMapper* m_softKeyActions; // made by the first mapSoftKey()
};

} // namespace nivra_ui
