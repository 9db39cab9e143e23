#pragma once

#include <QWidget>

#include <memory>

class QEvent;

namespace nivra_ui {

class ViewHost;

// The language of the user interface, chosen from the instrument's fixed
// list. Choosing one also marks the first-start set-up as done, so the
// set-up does not come back at the next start; the interface switches when
// meltra sends the changed configuration back.
class MemoryLanguagePage : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryLanguagePage(ViewHost& host, QWidget* parent = nullptr);
    ~MemoryLanguagePage() override;

    // Sends the configuration with the chosen language; the screen moves on
    // by itself.
    void applyLanguage();

signals:
    // The language was chosen with Enter and has been sent.
    void languageAccepted();

public slots:
    void actionLanguage();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void fillList();
    void retranslate();

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
};

} // namespace nivra_ui
