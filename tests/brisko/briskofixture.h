#pragma once

// brisko's application object in the test process, bound on its endpoints
// below a fresh root, and a client with the GUI's identity that keeps what
// it receives.

#include "brisko/briskoapp.h"
#include "ipc/ipcclient.h"
#include "ipc/networkinterfacestatus.h"
#include "support/logcapture.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>

namespace brisko_test {

class BriskoFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Publishes until the client's subscription has taken effect, then
    // forgets what arrived.
    bool waitForSubscription();
    // The events and responses received, decoded.
    QList<ipc::NetworkInterfaceStatus> statusEvents() const;
    static ipc::NetworkInterfaceStatus decode(const ipc::IpcMessage& message);

    nivra_test::TempRoot root;
    nivra_test::LogCapture log;
    std::unique_ptr<brisko::BriskoApp> app;
    std::unique_ptr<ipc::IpcClient> client;
    QList<ipc::IpcMessage> events;
    QList<ipc::IpcMessage> responses;
};

} // namespace brisko_test
