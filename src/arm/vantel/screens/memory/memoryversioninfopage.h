#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QEvent;

namespace nivra_ui {

// Which software the instrument runs: the platform's version above a table
// of every program's version and build date, from the records each program
// writes at start-up. Read once, when the page is made: a program updated
// later shows its new version after the GUI restarts.
class MemoryVersionInfoPage : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryVersionInfoPage(QWidget* parent = nullptr);
    ~MemoryVersionInfoPage() override;

    // The version as shown: what follows the first "_", or the whole text.
    static QString stripVersionPrefix(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void fillVersionTable();
    void addVersionRow(const QString& module, const QString& version, const QString& buildDate);
    void retranslateUi();

    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
