#pragma once

#include "views/stovikrequests.h"

namespace nivra_test {

// A stand-in for stovik's requests that does nothing; a test overrides the
// requests it watches.
class IdleStovik : public nivra_ui::StovikRequests
{
public:
    void copySelectedSessions(const QStringList&) override { }
    void copyAllScreens() override { }
    void copyEverything() override { }
    void copyInternalData() override { }
    void invokeFirmwareUpdate() override { }
    void doFirmwareUpdate(const QString&, const QString&) override { }
};

} // namespace nivra_test
