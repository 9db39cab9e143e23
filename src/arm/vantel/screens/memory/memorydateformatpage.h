#pragma once

#include "system/instrumentconfig.h"

#include <QMetaType>
#include <QWidget>

#include <memory>

Q_DECLARE_METATYPE(nivra_system::DATE_FORMAT)

class QEvent;

namespace nivra_ui {

class ViewHost;

// The order and separators of dates and the 12- or 24-hour clock that every
// date and time text of the interface uses, previewed on the current time.
// The clock toggle is only a draft on the page's own copy of the
// configuration: showing the page again drops a toggle that was not applied.
class MemoryDateFormatPage : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryDateFormatPage(ViewHost& host, QWidget* parent = nullptr);
    ~MemoryDateFormatPage() override;

    // Before each showing: the configured format becomes current and the
    // clock draft starts again from the configuration.
    void loadDateFormat();
    // Flips the clock draft between 12 and 24 hours; nothing is sent.
    void toggleClockFormat();
    // The clock format the toggle switches to, as its soft key reads.
    QString nextClockFormatText() const;
    // Sends the chosen format with the clock draft; the screen moves on by
    // itself.
    void applyDateFormat();

    // The preview's pattern of `format` on the 12-hour (`twelveHours`) or
    // 24-hour clock; an unknown format has the month-first one.
    static QString previewPattern(int32_t format, bool twelveHours);

signals:
    // The format was chosen with Enter and has been sent.
    void dateFormatAccepted();

public slots:
    void actionDateFormat();
    void updateDateTimeFormatInfo();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    // The current row's format; the first one with no row current.
    int32_t currentFormat() const;
    void retranslate();

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
    // The configuration as last loaded; its clock field holds the draft.
    nivra_system::INSTRUMENT_CONFIG m_instrumentConfig;
};

} // namespace nivra_ui
