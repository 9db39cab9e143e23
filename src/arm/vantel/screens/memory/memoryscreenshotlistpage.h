#pragma once

#include <QWidget>

#include <memory>

class QEvent;

namespace nivra_ui {

class ViewHost;

// The screenshots stored on the instrument, by name, with a half-size
// preview of the one selected; it deletes one or all of them under the
// device lock and asks the USB stick service to copy them all. Every entry
// keeps its file's path, so what is shown or deleted never depends on the
// shortened name. The list widget's entries are the page's whole model.
class MemoryScreenshotListPage : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryScreenshotListPage(ViewHost& host, QWidget* parent = nullptr);
    ~MemoryScreenshotListPage() override;

    // Reads the directory again; unless forced, only while the list shows.
    void updateScreenList(bool force);
    bool hasScreenshots() const;
    void deleteSelectedScreen();
    void deleteAllScreens();
    void copyAllScreensToUsb();

public slots:
    void updateScreenListSelectionInfo();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    struct Deletion;

    QString currentPath() const;
    // Confirmation, device lock, removal, the list again, then the lock
    // released.
    void deleteUnderLock(const Deletion& deletion);

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
