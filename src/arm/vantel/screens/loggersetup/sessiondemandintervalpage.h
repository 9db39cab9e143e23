#pragma once

#include <QWidget>

#include <memory>

class QEvent;

namespace nivra_ui {

// The demand interval of a logging session, or no demand records at all:
// a plain list that Enter accepts.
class SessionDemandIntervalPage : public QWidget
{
    Q_OBJECT

public:
    explicit SessionDemandIntervalPage(QWidget* parent = nullptr);
    ~SessionDemandIntervalPage() override;

    void selectDemandInterval(int seconds);
    int getDemandInterval() const;

signals:
    void demandIntervalAccepted();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void fillList();

    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
