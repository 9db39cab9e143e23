#pragma once

// What the PC data-transfer engine hands every parsed message of one client
// connection to, together with the sink that the answer goes to. Messages of
// types this system does not serve are not delivered.

namespace session {
class IDataSink;
}

namespace paldo {

struct ALDO_MSG_HELLO;
struct ALDO_MSG_LOCK;
struct ALDO_MSG_CANCEL;
struct ALDO_MSG_WHOAMI;
struct ALDO_MSG_CAMPAIGN_DIRECTORY;
struct ALDO_MSG_VERSIONS;
struct ALDO_MSG_DOWNLOAD;
struct ALDO_MSG_DATE_TIME;
struct ALDO_MSG_ERASE_ALL;

class IPALDOConsumer
{
public:
    virtual ~IPALDOConsumer() = default;

    // The engine starts parsing for the client of `sink`.
    virtual void begin(session::IDataSink* sink) = 0;
    // The engine has stopped parsing for that client.
    virtual void end(session::IDataSink* sink) = 0;

    // Each message points to the 32-byte incoming record.
    virtual void message(const ALDO_MSG_HELLO* msg, session::IDataSink* sink) = 0;
    virtual void message(const ALDO_MSG_LOCK* msg, session::IDataSink* sink) = 0;
    virtual void message(const ALDO_MSG_CANCEL* msg, session::IDataSink* sink) = 0;
    virtual void message(const ALDO_MSG_WHOAMI* msg, session::IDataSink* sink) = 0;
    virtual void message(const ALDO_MSG_CAMPAIGN_DIRECTORY* msg, session::IDataSink* sink) = 0;
    virtual void message(const ALDO_MSG_VERSIONS* msg, session::IDataSink* sink) = 0;
    virtual void message(const ALDO_MSG_DOWNLOAD* msg, session::IDataSink* sink) = 0;
    virtual void message(const ALDO_MSG_DATE_TIME* msg, session::IDataSink* sink) = 0;
    virtual void message(const ALDO_MSG_ERASE_ALL* msg, session::IDataSink* sink) = 0;
};

} // namespace paldo
