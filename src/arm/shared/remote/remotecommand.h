#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace remote {

class RemoteProtocol;

// The first byte of every reply: the ASCII digit itself.
enum ACK_CODE {
    ACK_OK = 48,
    ACK_INVALID = 49,
    ACK_FAILED = 50
};

// Arguments arrive already checked against the command's type letters;
// handlers read them again with RemoteProtocol::getArgument. Whatever else
// a command set needs (the services it asks) it binds into its handlers.
using CommandHandler =
    std::function<ACK_CODE(const QStringList& arguments, QByteArray& replyData, RemoteProtocol* protocol)>;

class RemoteCommand
{
public:
    RemoteCommand(const QString& name, const QString& argumentTypes, bool flag,
                  const QString& shortHelp, const QString& longHelp, CommandHandler handler);
    virtual ~RemoteCommand();

    QString name;
    QString argumentTypes;
    bool flag;
    QString shortHelp;
    QString longHelp;
    CommandHandler handler;
};

} // namespace remote
