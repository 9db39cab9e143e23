/*
 * Stores a command's name, argument types, flag, help texts and handler as given, without checking
 * them or calling the handler.
 */
#include "remote/remotecommand.h"

namespace remote {

RemoteCommand::RemoteCommand(const QString& name, const QString& argumentTypes, bool flag,
                             const QString& shortHelp, const QString& longHelp,
                             CommandHandler handler)
    : name(name)
    , argumentTypes(argumentTypes)
    , flag(flag)
    , shortHelp(shortHelp)
    , longHelp(longHelp)
    , handler(handler)
{
}

RemoteCommand::~RemoteCommand() = default;

} // namespace remote
