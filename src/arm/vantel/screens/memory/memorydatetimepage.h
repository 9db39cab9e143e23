#pragma once

#include <QWidget>

#include <memory>

class QEvent;
class QShowEvent;
class QTimer;

namespace nivra_ui {

class ViewHost;

// Sets the instrument's clock: the current date and time, second by second,
// over an editor that follows the status bar's minute until the user
// touches it. Accepting sends the edited local time in UTC; an editor the
// user left alone sends nothing, as it holds only whole minutes and would
// set the clock back by the seconds of the current minute.
class MemoryDateTimePage : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryDateTimePage(ViewHost& host, QWidget* parent = nullptr);
    ~MemoryDateTimePage() override;

    // The editor in the configured clock format, at the current time, and
    // untouched again.
    void loadDateTime();
    // Sends the edited date and time when the user changed them. A request
    // that could not be sent is only logged: the user goes on either way.
    void applyDateTime();
    // The settings sequence's step: applies, then lets the host refresh its
    // settings.
    void applyDateTimeAndUpdate();
    bool isEditorModified() const { return m_editorModified; }

signals:
    // Enter on the shown page: the date and time were applied.
    void dateTimeAccepted();
    // The settings sequence applied the date and time.
    void dateTimeApplied();

public slots:
    void refreshDateTime();
    void refreshDateTimeEditor();
    void dateTimeEditorWasModified();
    void acceptDateTime();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void retranslate();

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
    QTimer* m_refreshTimer;
    bool m_editorModified;
};

} // namespace nivra_ui
