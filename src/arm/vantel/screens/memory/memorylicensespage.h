#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

class QEvent;
class QKeyEvent;
class QShowEvent;

namespace nivra_ui {

// The licence texts of the open-source parts of the software, paged with
// Up and Down. The file is part of the system image and never changes
// while the program runs, so a successful load is kept; a failed or empty
// one is tried again at the next showing.
class MemoryLicensesPage : public QWidget
{
    Q_OBJECT

public:
    static const QString LICENSES_FILE;

    explicit MemoryLicensesPage(QWidget* parent = nullptr);
    ~MemoryLicensesPage() override;

    void ensureLicensesAreLoaded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void postToScrollBar(int key);

    std::unique_ptr<Form> m_form;
    // UTF-8: half the size of UTF-16 for these texts.
    QByteArray m_licenses;
};

} // namespace nivra_ui
