/*
 * Builds the process-wide client with IpcClient's event-processing waits switched on.
 */
#include "ipc/ipcclientsingleton.h"

namespace ipc {

IpcClientSingleton::IpcClientSingleton() : IpcClient(true) { }

IpcClientSingleton::~IpcClientSingleton() = default;

} // namespace ipc
