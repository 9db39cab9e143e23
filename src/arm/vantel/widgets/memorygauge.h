#pragma once

#include <QWidget>

#include <memory>

namespace nivra_ui {

// A bar of how the memory is shared out: used and free, or used, what a new
// logging session will take, and what remains free. Only the ratios of the
// numbers count; each part is an image stretched to its share of the width.
class MemoryGauge : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryGauge(QWidget* parent = nullptr);
    ~MemoryGauge() override;

    void setUsage(float used, float free);
    // With `warn` and nothing free the session's part turns red.
    void setUsageWithSession(float used, float session, float free, bool warn);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setPartWidths(int first, int second, int third);
    int usableWidth() const;

    struct Form;
    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
