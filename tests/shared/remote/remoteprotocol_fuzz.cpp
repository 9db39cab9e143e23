// Fuzz entry point of the remote command line parser: the input arrives in
// deliveries of varying size and is served by the owner's loop. Every pass
// must shrink the buffer or stop, leave the protocol ready for input, and
// every reply must have one of the four reply forms.
#include "remote/remoteprotocol.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using remote::ACK_CODE;
using remote::RemoteProtocol;

// The parser has already checked the arguments against the type letters, so one that can't be read
// back as text is a failure of the parser and aborts.
ACK_CODE echo(const QStringList& arguments, QByteArray& reply, RemoteProtocol*)
{
    for (int i = 0; i < arguments.size(); ++i) {
        QString text;
        if (!RemoteProtocol::getArgument(arguments, i, text))
            std::abort();
        RemoteProtocol::appendReplyData(text, reply);
    }
    return remote::ACK_OK;
}

ACK_CODE failing(const QStringList&, QByteArray& reply, RemoteProtocol*)
{
    // Data is added before failing on purpose: checkReply() accepts nothing but "2\r" for a
    // failure, so data that leaks into the reply is caught.
    RemoteProtocol::appendReplyData("x", reply);
    return remote::ACK_FAILED;
}

class FuzzProtocol : public RemoteProtocol
{
public:
    // EK and EK3 share their first letters but take different arguments, which tests telling such
    // names apart. NONE has no handler.
    void registerCommands() override
    {
        registerCommand("ECHO", "s", true, "", "", echo);
        registerCommand("MIX", "iIuUfbs", true, "", "", echo);
        registerCommand("EK3", "iUU", true, "", "", echo);
        registerCommand("EK", "s", true, "", "", echo);
        registerCommand("HL", "", true, "", "", echo);
        registerCommand("FAIL", "", true, "", "", failing);
        registerCommand("NONE", "u", true, "", "", nullptr);
    }
};

void checkReply(const QByteArray& reply)
{
    // The shortest reply is a digit and a CR, as in "0\r"; data, if present, ends with a CR of its
    // own.
    if (reply.size() < 2 || reply.at(1) != '\r' || !reply.endsWith('\r'))
        std::abort();
    switch (reply.at(0)) {
    case '0':
        break;
    case '1':
        if (!reply.startsWith("1\rSyntax error: "))
            std::abort();
        break;
    case '2':
        if (reply != "2\r")
            std::abort();
        break;
    default:
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Built once and kept for the whole run, so later inputs meet the state that earlier ones left
    // behind.
    static FuzzProtocol* protocol = [] {
        auto* p = new FuzzProtocol;
        p->initialize();
        return p;
    }();
    // The first byte only sets the delivery size, from 1 to 67 bytes: 70 gives 1 + 70 % 67 = 4.
    // Parsing starts with the second byte.
    const size_t chunk = 1 + data[0] % 67;
    QByteArray buffer;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = (size - at < chunk) ? size - at : chunk;
        buffer.append(reinterpret_cast<const char*>(data + at), int(n));
        for (int guard = 0;; ++guard) {
            // Each pass that goes on must remove at least one byte, so more passes than the input
            // has bytes, plus a small margin, mean an endless loop.
            if (guard > int(size) + 2 || !protocol->isWaitingForInput())
                std::abort();
            const int before = buffer.size();
            const bool consumed = protocol->processInput(buffer);
            if (consumed != (buffer.size() < before))
                std::abort();
            // What is left is an unfinished line, which stays in the buffer for the next delivery
            // to complete.
            if (!consumed)
                break;
            QByteArray reply;
            // Input can also be consumed without a command or an error, as with a blank line; then
            // there is no reply to check.
            if (protocol->isCommandReady())
                protocol->executeCommand(reply);
            else if (protocol->isSyntaxError())
                protocol->replySyntaxError(reply);
            else
                continue;
            checkReply(reply);
        }
    }
    return 0;
}
