// The factory tests of the front-panel keys and the extension port.
#include "brisko/remote/nivraremoteprotocol.h"

#include "brisko/factorytest/testbase.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"

namespace remote {

namespace {

brisko::TestBase* testBaseOf(RemoteProtocol* protocol)
{
    NivraRemoteProtocol* commands = qobject_cast<NivraRemoteProtocol*>(protocol);
    return commands ? commands->testBase() : nullptr;
}

} // namespace

ACK_CODE NivraRemoteProtocol::command_EKTM(QStringList, QByteArray& reply, RemoteProtocol* protocol, ipc::IpcClient*,
                                           ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    brisko::TestBase* testBase = testBaseOf(protocol);
    if (!testBase)
        return ACK_FAILED;
    if (testBase->isKeyTestRunning()) {
        NLOG_INFO(nivra::loggers::REMOTE, "EKTM test running ... ");
        return ACK_FAILED;
    }
    appendReplyData(qint32(testBase->startKeyTest()), reply);
    NLOG_INFO(nivra::loggers::REMOTE, "EKTM command finished : ");
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_LKTM(QStringList, QByteArray& reply, RemoteProtocol* protocol, ipc::IpcClient*,
                                           ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    brisko::TestBase* testBase = testBaseOf(protocol);
    if (!testBase)
        return ACK_FAILED;
    if (!testBase->isKeyTestRunning()) {
        NLOG_INFO(nivra::loggers::REMOTE, "LKTM test is NOT running ... ");
        return ACK_FAILED;
    }
    appendReplyData(qint32(testBase->stopKeyTest()), reply);
    NLOG_INFO(nivra::loggers::REMOTE, "LKTM command finished : ");
    // The test left the devices in an unknown state: both services start
    // afresh. This program ends on the supervisor's SIGTERM and comes back.
    brisko::TestBase::runSupervisor({QStringLiteral("restart"), QStringLiteral("brisko")});
    brisko::TestBase::runSupervisor({QStringLiteral("restart"), QStringLiteral("meltra")});
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_QK(QStringList, QByteArray& reply, RemoteProtocol* protocol, ipc::IpcClient*,
                                         ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    brisko::TestBase* testBase = testBaseOf(protocol);
    if (!testBase)
        return ACK_FAILED;
    if (!testBase->isKeyTestRunning()) {
        NLOG_INFO(nivra::loggers::REMOTE, "EKTM test is NOT running ... ");
        return ACK_FAILED;
    }
    appendReplyData(quint32(testBase->getKeyStatus()), reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_TEPRXTX(QStringList, QByteArray&, RemoteProtocol* protocol, ipc::IpcClient*,
                                              ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    brisko::TestBase* testBase = testBaseOf(protocol);
    if (!testBase)
        return ACK_FAILED;
    testBase->startExtPortRxTxTest();
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_QEPCTS(QStringList, QByteArray& reply, RemoteProtocol* protocol, ipc::IpcClient*,
                                             ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    brisko::TestBase* testBase = testBaseOf(protocol);
    if (!testBase)
        return ACK_FAILED;
    appendReplyData(qint32(testBase->getExtPortCTS()), reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_SEPRTS(QStringList arguments, QByteArray&, RemoteProtocol* protocol,
                                             ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*, ipc::IpcClient*)
{
    brisko::TestBase* testBase = testBaseOf(protocol);
    if (!testBase)
        return ACK_FAILED;
    qint32 state = 0;
    getArgument(arguments, 0, state);
    testBase->setExtPortRTS(static_cast<short>(state & 0xFFFF));
    return ACK_OK;
}

} // namespace remote
