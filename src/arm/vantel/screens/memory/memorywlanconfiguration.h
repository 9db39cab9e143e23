#pragma once

#include <QThread>
#include <QWidget>

#include <memory>

class QEvent;

namespace wlan {
class WiFiManager;
struct WiFiRuntimeData;
} // namespace wlan

namespace nivra_ui {

// What a device needs to join the instrument's own access point: its
// network name, pass phrase and address. The page only shows them; it
// changes nothing. The daemon is asked in a thread of the page's own, as a
// daemon that does not answer holds a request for seconds: the page keeps
// what it showed until the answer arrives.
class MemoryWlanConfiguration : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryWlanConfiguration(QWidget* parent = nullptr);
    ~MemoryWlanConfiguration() override;

    // Reads the access point once and shows it when the answer arrives. The
    // serial number changes nothing of what is shown.
    void updateWlanConfiguration(const QString& serialNumber);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void showAccessPoint(bool found, const wlan::WiFiRuntimeData& data);
    void retranslateUi();

    std::unique_ptr<Form> m_form;
    // Lives in m_thread, the one that initialises it, and ends there.
    wlan::WiFiManager* m_wifiManager;
    QThread m_thread;
};

} // namespace nivra_ui
