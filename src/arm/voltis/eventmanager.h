#pragma once

#include "records/batterystatus.h"
#include "shared/initsingleton.h"

#include <QObject>

namespace power_manager {

// Publishes every battery reading on the service's events endpoint.
class EventManager : public QObject, public shared::InitSingletonT<EventManager>
{
    Q_OBJECT

public:
    EventManager();
    ~EventManager() override;

    // Follows the battery reader's instance, which must exist.
    void init();

public slots:
    void processBatteryStatus(nivra_system::BATTERY_STATUS status);
};

} // namespace power_manager
