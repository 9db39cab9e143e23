#include "support/freeport.h"

#include <QTcpServer>

namespace nivra_test {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

} // namespace nivra_test
