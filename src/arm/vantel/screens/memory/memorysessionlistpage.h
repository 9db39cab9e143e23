#pragma once

#include <QWidget>

#include <memory>

class QEvent;
class QShowEvent;

namespace nivra_ui {

class ViewHost;

// The stored logging sessions, by name, with the details of the one
// selected: it can be opened in the logger view, copied to a USB stick or
// deleted. Deletions are requests to the acquisition service, never done
// here; the session the service runs is spared. The list widget's entries
// are the page's whole model.
class MemorySessionListPage : public QWidget
{
    Q_OBJECT

public:
    explicit MemorySessionListPage(ViewHost& host, QWidget* parent = nullptr);
    ~MemorySessionListPage() override;

    void deleteSelectedSession();
    void deleteAllSessions();
    void copySelectedSessionToUsb();
    bool hasSessions() const;

signals:
    // The list became empty or got its first session: the keys that act on
    // sessions come or go.
    void softKeysChanged();

public slots:
    void updateSessionList(bool updateWhenNotVisible);
    // Only while the list can be seen.
    void updateSessionList();
    void updateSessionListSelectionInfo();
    void previewSelectedSession();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    QString currentSessionName(const QString& defaultName = QString()) const;
    void clearDetails();

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
