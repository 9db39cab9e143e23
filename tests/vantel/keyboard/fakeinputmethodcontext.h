#pragma once

#include "keyboard/inputmethodcontext.h"

#include <QStringList>

namespace nivra_test {

// A scripted input context: it records the uim calls the control makes and
// lets a test play uim's candidate and preedit notifications.
class FakeInputMethodContext : public nivra_ui::InputMethodContext
{
    Q_OBJECT

public:
    explicit FakeInputMethodContext(QObject* parent = nullptr);

    // "switch <name>", "activate <action>", "show 0/1", "release".
    QStringList calls;
    int mode = 0;
    bool uimContext = true;

    bool hasUimContext() const override { return uimContext; }
    void switchInputMethod(const QByteArray& name) override;
    void activateProperty(const QByteArray& action) override;
    int currentMode() const override { return mode; }
    void releaseUim() override;

    // The most recent fake, and how many were made since the last install.
    static FakeInputMethodContext* last;
    static int made;
    // Makes the control build fakes (or none when `fail`).
    static void install(bool fail = false);

public slots:
    void showCandidateWindow(bool shown) override;
};

} // namespace nivra_test
