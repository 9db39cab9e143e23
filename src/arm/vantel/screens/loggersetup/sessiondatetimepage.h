#pragma once

#include <QDateTime>
#include <QPair>
#include <QWidget>

#include <memory>

class QEvent;
class QShowEvent;

namespace nivra_ui {

class SessionSetupHost;
class ViewHost;

// The planned start or the planned end of a logging session: a switch that
// fixes the time or leaves it free, and a date and time editor. Until the
// user touches it, a free start proposes the next full hour at least five
// minutes ahead and follows the clock. Enter hands the times back only when
// a fixed start lies ahead and the end after it.
class SessionDateTimePage : public QWidget
{
    Q_OBJECT

public:
    SessionDateTimePage(ViewHost& host, SessionSetupHost& setup, QWidget* parent = nullptr);
    ~SessionDateTimePage() override;

    void setPlannedTimes(int plannedDuration, bool startSet, const QDateTime& start, bool endSet, const QDateTime& end);
    void setEditingStart(bool editingStart) { m_editingStart = editingStart; }
    bool isEditingStart() const { return m_editingStart; }
    bool isStartSet() const { return m_startSet; }
    void showStartEditor();
    void showEndEditor();
    // Each pair: whether the time is fixed, and the time (local).
    QPair<bool, QDateTime> getStart() const { return qMakePair(m_startSet, m_start); }
    QPair<bool, QDateTime> getEnd() const { return qMakePair(m_endSet, m_end); }

signals:
    void setStartEndAccepted();

public slots:
    void refreshDateTimeEditor();
    void dateTimeEditorWasModified();
    void acceptDateTime();
    void toggleDateTimeEdit();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void applyDefaultStart();
    void loadStart();
    void showSwitch(bool on);
    void dropUnchangedEnd();
    void retranslate();

    ViewHost& m_host;
    SessionSetupHost& m_setup;
    std::unique_ptr<Form> m_form;
    bool m_editingStart;
    bool m_startSet;
    QDateTime m_start;
    bool m_endSet;
    QDateTime m_end;
    int m_plannedDuration;
    // The shown times are the user's (or came fixed), not a default that
    // follows the clock.
    bool m_modified;
    bool m_endWasSet;
};

} // namespace nivra_ui
